/*
 * Turns a message number and its printf arguments into one time-stamped line of the trace log, and
 * numeric codes into names. LogMessage and LogError open the argument list and hand it to the
 * SendMessage that takes a number; that one finds the format with text() and calls the SendMessage
 * that takes a format, which builds and writes the line. A number without a text stops at the
 * lookup. The three code lookups are static, read fixed tables and need no CM_Log object.
 */
#include "zgt/framework/message_log.h"

#include <cstdio>
#include <ctime>

#include "agf/ras1.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMLG";

// The catalogue; slot i holds message i + 1.
const char* const _Message[CM_Log::kMessages] = {
    "ZDWCM001I Pellam Configuration Manager startup complete",
    "ZDWCM002E Unable to open configuration database",
    "ZDWCM003E Unable to load DLL for %s",
    "ZDWCM004E Internal Error %i:(%s)- Function %s - RC %i",
    "ZDWCM005E Error from RCA.  Function = %s  RC %i (x'%X')  Reason %i (x'%X') Name = %s",
    "ZDWCM006E Unsupported managed system type %s received from RCA %s - ignored",
    "ZDWCM007E Attempted initialization of unrecognized application id %i",
    "ZDWCM008E database version %s incompatible with configuration manager",
    "ZDWCM009I Configuration database successfully loaded",
    "ZDWCM010I Update mode acquired for user %s",
    "ZDWCM011I Update mode released for user %s",
    "ZDWCM012I Unable to delete resource group prototype %s - it is in use",
    "ZDWCM013I Unable to delete resource  prototype %s - it is in use",
    "ZDWCM014I Unable to delete configured system prototype %s - it is in use",
    "ZDWCM015E RCA Request Retry Timeout for function %s",
    "ZDWCM016E Cannot bring sys %s online; thru sys %s not found",
    "ZDWCM017E Cannot bring sys %s online; thru sys %s not online",
    "ZDWCM018E Cannot bring sys %s online; thru sys %s not direct attach",
    "ZDWCM019E Cannot bring sys %s online; required RCA %s not available",
    "ZDWCM020E Unable to connect with configured system %s",
    "ZDWCM021I Successfully connected to configured system %s",
    "ZDWCM022I Successfully started and connected to configured system %s",
    "ZDWCM023E Unable to start configured system %s",
    "ZDWCM024I Successfully created and connected to configured system %s",
    "ZDWCM025E Unable to create configured system %s",
    "ZDWCM026I Successfully discovered configured system %s",
    "ZDWCM027I Discovered duplicate system %s - ignored",
    "ZDWCM028E Maximum number of %i objects generated, cannot create new object",
    "ZDWCM029E Memory Allocation Error in Function:%s",
    "ZDWCM030W KEY1 %s Failed Function:%s File=%s Status=%d Reason=%d",
    "ZDWCM031E DataBase Bad Work Unit Status %x",
    "ZDWCM032E Handle %s from selection group no longer found in configuration",
    "ZDWCM033I Pellam Configuration Manager shutdown started",
    "ZDWCM034I Pellam Configuration Manager shutdown complete",
    "ZDWCM035I Configuration Agent %s is now online",
    "ZDWCM036I Configuration Agent %s is now offline",
    "ZDWCM037E %s Exception caught in Unit %s  Function %s",
    "ZDWCM038I Configuration quiesce started",
    "ZDWCM039E Agent %s is at unsupported version %s",
    "ZDWCM040I Sucessfully loaded application library %s for %s Address = %X",
    "ZDWCM041I database error detected in %s - configuration quiesce initiated",
    "ZDWCM042I Auto Import successful for file %s",
    "ZDWCM043E Error %i locating import files",
    "ZDWCM044E Unable to open import file %s - error code %i",
    "ZDWCM045E Unable to open export file %s - error code %i",
    "ZDWCM046E Unable to write export file %s - error code %i",
    "ZDWCM047I Export requested to file %s",
    "ZDWCM048I Export successful to file %s",
    "ZDWCM049E Export failed to file %s - error code %i",
    "ZDWCM050E Dynamic allocation of export file %s failed. rc=%i reason=%i info=%i",
    "ZDWCM051I %i configured systems autodiscovered from agent %s",
    "ZDWCM052E Exception Type = %s",
    "ZDWCM053E Exception Address = %#010X",
    "ZDWCM054E Storage Access Address = %#010X",
    "ZDWCM055E Configuration Agent did not provide requested data for configured system %s - probable timeout",
    "ZDWCM056I Configuration Manager External security is disabled",
    "ZDWCM057I Configuration Manager External security is enabled",
    "ZDWCM058E Persistent Data Store Failure in function %s - Error Code %d",
    "ZDWCM059E Unable to open Audit Log file %s",
    "ZDWCM060E Error writing to Audit Log file %s",
    "ZDWCM061E Write to Audit Log file resumed. Missed record count=%i",
    "ZDWCM062I Pellam Configuration Manager Starting up.  Entry = %X Object = %X Build date/time = %s %s",
    "ZDWCM063E Pellam Configuration Manager Shutting down - no configuration applications defined",
    "ZDWCM064E Unable to open database log file RC = %i",
    "ZDWCM065E Failure writing to database log file RC = %i",
    "ZDWCM066E Failure recovering configuration database RC = %i",
    "ZDWCM067I Database work unit recovery started for %s",
    "ZDWCM068I Database work unit recovery completed for all work units",
    "ZDWCM069E Database work unit recovery failed - return code = %i",
    "ZDWCM070I Database sucessfully migrated from pre-V350 system",
    "ZDWCM071E Failure migrating database from pre-V350 system - return code = %i",
    "ZDWCM072E Unable to repair configuration database RC = %i",
    "ZDWCM073I Configuration database successfully repaired",
    "ZDWCM074E Duplicate Key detected in configuration database",
    "ZDWCM075E Unable to open backup file %s return code = %i",
    "ZDWCM076E Unable to open backup secondary cursor.  Status = %i",
    "ZDWCM077E Browse for backup failed.  Status = %i",
    "ZDWCM078I Backup successful to file %s",
    "ZDWCM079W Memory quiesce mode entered",
    "ZDWCM080I Memory quiesce mode exited",
    "ZDWCM081E Unable to create cursor for alternate index.  Code = %i",
    "ZDWCM082E Unable to create sequential cursor for data base.  Code = %i",
    "ZDWCM083E Unable to do sequential read from data base.  Code = %i",
    "ZDWCM084I Alternate index RZDWAPLA was successfully built",
    "ZDWCM085E Alternate index RZDWAPLA could not be rebuilt - status = %i",
    "ZDWCM086I %i records in alternate index RZDWAPLA were successfully deleted",
    "ZDWCM087E Missing Key detected in configuration database",
    "ZDWCM088I Prototype usage data successfully rebuild for all objects",
    "ZDWCM089E Configuration Name Service KEY1 error.  Status = %i  Reason = %i",
    "ZDWCM090E Configuration Name Service shutdown abnormally, rc=%x",
    "ZDWCM091E Configuration Name Service KEY1 open failure",
    "ZDWCM092I Database %s KEY1 Function %s. Status = %i  Reason = %i",
    "ZDWCM093W No %s pre-v350 Database found - no conversion will be attempted",
    "ZDWCM094E Unable to locate PDS Table %s, ensure that Persistant Datastore has been installed/initialized.",
    "ZDWCM095E XB5 Error occurred in %s.",
    "ZDWCM096E XB5 SqlState=%s, SqlCode=%d",
    "ZDWCM097E XB5 CLI Return Code %d at line %d from Function '%s'",
    "ZDWCM098E XB5 %s",
    "ZDWCM099E XB5 Environment Error; Unable to open Database, Terminating",
    "ZDWCM100W Migrating database from %s version to %s started",
    "ZDWCM101W Undetermined description -- this description format is valid both in UTF8 format and EBCDIC format",
    "ZDWCM102W Migrate from %s version to %s version complete, total record number is %d, %d records processed",
};

// Indexed by the code itself, so 15 gives BAD_THREAD_CREATE and new names belong at the end. A row
// holds 31 characters and the terminator; a longer literal does not compile, while a missing one
// leaves an empty row. getEnvErrorText repeats the size 35 and must change with it.
const char EnvTable[35][32] = {
    "UNKNOWN",
    "MUTEX_FAIL",
    "SQL_OPENPATH_FAIL",
    "SQL_CREATE_PLAN_FAIL",
    "BAD_PARM_MARKER",
    "PLAN_COUNT_ZERO",
    "CREATE_SQL_REQUEST_FAILED",
    "GETTING_INPUT_SQLDA",
    "GETTING_OUTPUT_SQLDA",
    "OPENING_SQL_REQUEST",
    "REQUEST_NOT_OPEN",
    "FETCH_FAILED",
    "SKIPROWS_FAILED",
    "COLUMN_NOT_FOUND",
    "INVALID_COLUMN_TYPE",
    "BAD_THREAD_CREATE",
    "BAD_EVENT_CREATE",
    "BAD_MUTEX_CREATE",
    "CANT_BUILD_SQL",
    "CANT_FIND_RESOURCE",
    "CANT_FIND_MANAGED_SYSTEM",
    "CANT_BUILD_RESOURCE_NAME",
    "CLOSING_SQL_REQUEST",
    "CANT_FIND_REALNODE",
    "INSERT_NODE_AT_HUB_FAIL",
    "CANT_DECONTRACT_MGSYS",
    "DUPLICATE_HANDLE",
    "CANT_CREATE_WORKUNIT",
    "CANT_FIND_DEFAULT_GROUP",
    "BAD_SELECTION_GROUP",
    "BAD_CORRELATOR_ID",
    "CONFIGITEMSET_GOTNONE",
    "CONFIGITEMSET_GOT_TOOMANY",
    "UNKNOWN_APPLICATION",
    "PARENTS_CHILDREN_MISSING",
};

// Row 0 is a real name here, not a fallback, so getSTC1Text supplies its own UNKNOWN for codes
// outside 0 to 11. Names may have up to 19 characters.
const char STC1_NAM[12][20] = {
    "Success",
    "BadArgument",
    "BadObject",
    "BusyObject",
    "Duplicate",
    "NotThere",
    "ProtocolError",
    "Shortage",
    "SystemError",
    "UnknownError",
    "Warning",
    "Authority",
};

// Several names share a source line, so count entries, not lines, to find a code: Count, the first
// on the second line, is 8, and User, the last, is 64. An entry put in the middle would shift the
// names of all codes after it.
const char RSN1_NAM[65][20] = {
    "NoError", "Arguments", "Ascend", "Authority", "BufferCount", "Comparator", "Communication", "Conflict",
    "Count", "Deadlock", "Default", "Descend", "Direction", "Empty", "EndOfFile", "Existence", "First",
    "Format", "Full", "InUse", "IOError", "Last", "Length", "Minimum", "Maximum", "Mode", "NoReason",
    "NotAllowed", "NotFound", "NotHeld", "Path", "Precision", "Previous", "Priority", "Prior", "Range",
    "Relation", "Scale", "Sequence", "Size", "Space", "Storage", "SystemReject", "Threshold", "Type",
    "Undefined", "Unique", "VolumeFull", "NotReady", "More", "Chain", "Exit", "Anchor", "Interrupted",
    "TimeOut", "Values", "Command", "Define", "Reset", "Truncate", "Incomplete", "InquiryError", "Open",
    "Access", "User",
};

}  // namespace

// Copies pointers, not text: the literals live as long as the program, so the object owns nothing.
// An entry missing at the end of the catalogue would be null here, and its number would write
// nothing.
CM_Log::CM_Log() {
  for (int i = 0; i < kMessages; ++i) messages_[i] = _Message[i];
}

// Numbers count from 1 and slots from 0: 1 reads slot 0, 102 reads slot 101, while 0 and 103 give
// null before the array is touched. The ZDWCM number inside a text plays no part in the lookup, so
// the table order must keep the two in step.
const char* CM_Log::text(int number) const {
  return number >= 1 && number <= kMessages ? messages_[number - 1] : nullptr;
}

// The arguments must match the conversions of the numbered text in type and order, since the
// compiler sees only a number and cannot check them. Message 4, for example, takes an int, two
// strings and an int.
void CM_Log::LogMessage(int number, ...) const {
  ZGT_TRACE_FUNCTION(kUnit, "CM_Log::LogMessage", ZDW_TRACE_PUBLIC);
  va_list arguments;
  va_start(arguments, number);
  SendMessage(number, arguments, 0);
  va_end(arguments);
}

// Writes the same line as LogMessage; only the error argument passed on, 1 instead of 0, differs.
void CM_Log::LogError(int number, ...) const {
  ZGT_TRACE_FUNCTION(kUnit, "CM_Log::LogError", ZDW_TRACE_PUBLIC);
  va_list arguments;
  va_start(arguments, number);
  SendMessage(number, arguments, 1);
  va_end(arguments);
}

void CM_Log::SendMessage(int number, va_list arguments, int error) const {
  ZGT_TRACE_FUNCTION(kUnit, "CM_Log::SendMessage", ZDW_TRACE_PUBLIC);
  // The pointer argument selects the other overload, so this is not a recursion.
  if (const char* format = text(number)) SendMessage(format, arguments, error);
}

void CM_Log::SendMessage(const char* format, va_list arguments, int) const {
  ZGT_TRACE_FUNCTION(kUnit, "CM_Log::SendMessage", ZDW_TRACE_PUBLIC);
  time_t now = time(nullptr);
  struct tm local;
  // The _r form fills the caller's struct instead of a shared static one, so threads logging at
  // once do not overwrite each other's time.
  localtime_r(&now, &local);
  char stamp[20];
  // The format yields 17 characters. The limit of 19 includes the terminator, so n is at most 18
  // and the blank and new terminator written below stay inside the 20 bytes.
  size_t n = strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
  // This blank and the one in the trace format put two blanks before the message, which therefore
  // begins at offset 19 (17 + 2).
  stamp[n] = ' ';
  stamp[n + 1] = '\0';
  char message[256];
  // Writes at most 255 characters plus the terminator and cuts the rest; a text of 433 characters
  // loses its last 178.
  std::vsnprintf(message, sizeof message, format, arguments);
  // The message goes in as an argument, not as the format, so a percent sign that came in with a
  // name is not expanded again.
  ZGT_TRACE_LINE("%s %s %s", stamp, message, "\r\n");
}

// Codes below 0 or above 34 share row 0, so the caller cannot tell them from code 0. The result is
// never null and can go straight into a %s, as in message 4.
const char* CM_Log::getEnvErrorText(int code) {
  return code >= 0 && code < 35 ? EnvTable[code] : EnvTable[0];
}

// Row 0 means Success and must not stand for an unknown code, hence the separate literal: 11 gives
// Authority, 12 gives UNKNOWN.
const char* CM_Log::getSTC1Text(int code) { return code >= 0 && code < 12 ? STC1_NAM[code] : "UNKNOWN"; }

// As above, row 0 (NoError) is no fallback: 64 gives User, 65 gives UNKNOWN.
const char* CM_Log::getRSN1Text(int code) { return code >= 0 && code < 65 ? RSN1_NAM[code] : "UNKNOWN"; }

}  // namespace zgt
