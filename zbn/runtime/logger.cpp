/*
 * Turns a message number, a string of type letters and matching arguments into a message of the
 * ZBNMSGS catalogue. The constructor opens the catalogue; logMessage makes one text per letter,
 * writes the message and, when asked, adds a product event and a universal log entry. Without an
 * open catalogue, or when an insert cannot be allocated, log_error puts a line built from a fixed
 * row in the trace instead. Universal log entries made before the agent's node is set wait in a
 * buffer until logRetainUserMessage sends them.
 */
#include "zbn/runtime/logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "agf/bss1.h"
#include "agf/qnagf.h"
#include "agf/ras1.h"
#include "agf/universal_log.h"
#include "agf/zqlreltm.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"

namespace zbn {

ZBN_Logger* pLogger = nullptr;

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnalog", "ZBN_Logger");

// The index is the message number, so the rows must stay in order without gaps. Each holds 8
// characters and the closing null.
const char kMessageIds[kMessageCount][9] = {
    "ZBNA000I", "ZBNA001E", "ZBNA002E", "ZBNA003E", "ZBNA004E", "ZBNA005E", "ZBNA006I", "ZBNA007E",
    "ZBNA008E", "ZBNA009E", "ZBNA010E", "ZBNA011E", "ZBNA012I", "ZBNA013E", "ZBNA014I", "ZBNA015E",
    "ZBNA016E", "ZBNA017I", "ZBNA018E", "ZBNA019E", "ZBNA020I", "ZBNA021E", "ZBNA022E", "ZBNA023E",
    "ZBNA024I", "ZBNA025I", "ZBNA026I", "ZBNA027E", "ZBNA028E", "ZBNA029E", "ZBNA030E", "ZBNA031E",
    "ZBNA032E", "ZBNA033W", "ZBNA034I", "ZBNA035I", "ZBNA036I", "ZBNA037W", "ZBNA038W", "ZBNA039E",
    "ZBNA040W", "ZBNA041W", "ZBNA042E", "ZBNA043E", "ZBNA044W", "ZBNA045W", "ZBNA046W", "ZBNA047W",
    "ZBNA048W", "ZBNA049E", "ZBNA050E", "ZBNA051E", "ZBNA052E", "ZBNA053E", "ZBNA054E", "ZBNA055E",
    "ZBNA056W", "ZBNA057W", "ZBNA058W", "ZBNA059W", "ZBNA060E", "ZBNA061E", "ZBNA062E", "ZBNA063E",
    "ZBNA064E", "ZBNA065E", "ZBNA066W", "ZBNA067E", "ZBNA068E", "ZBNA069E", "ZBNA070W", "ZBNA071E",
    "ZBNA072E", "ZBNA073E", "ZBNA074E", "ZBNA075E", "ZBNA076I", "ZBNA077E", "ZBNA078E", "ZBNA079E",
    "ZBNA080E", "ZBNA081E", "ZBNA082E", "ZBNA083E", "ZBNA084I", "ZBNA085W", "ZBNA086E", "ZBNA087E",
    "ZBNA088E", "ZBNA089E", "ZBNA090E", "ZBNA091E", "ZBNA092E", "ZBNA093E", "ZBNA094E", "ZBNA095E",
    "ZBNA096E", "ZBNA097E", "ZBNA098E", "ZBNA099W", "ZBNA100I", "ZBNA101W", "ZBNA102E", "ZBNA103E",
    "ZBNA104E", "ZBNA105E", "ZBNA106E", "ZBNA107W", "ZBNA108W", "ZBNA109W", "ZBNA110W", "ZBNA111E",
    "ZBNA112W", "ZBNA113E", "ZBNA114W", "ZBNA115W", "ZBNA116E", "ZBNA117E", "ZBNA118W", "ZBNA119E",
    "ZBNA120E", "ZBNA121E", "ZBNA122E", "ZBNA123W", "ZBNA124W", "ZBNA125I", "ZBNA126E", "ZBNA127E",
    "ZBNA128E", "ZBNA129E", "ZBNA130I", "ZBNA131I", "ZBNA132I", "ZBNA133I", "ZBNA134I", "ZBNA135I",
    "ZBNA136E", "ZBNA137E", "ZBNA138E", "ZBNA139E", "ZBNA140I", "ZBNA141E", "ZBNA142W", "ZBNA143E",
    "ZBNA144E", "ZBNA145E", "ZBNA146E", "ZBNA147W", "ZBNA148W", "ZBNA149E", "ZBNA150E", "ZBNA151E",
    "ZBNA152E", "ZBNA153E", "ZBNA154E", "ZBNA155E",
};

// Fallback rows for lines that go to the trace when the catalogue cannot be used.
const char* const kMessages[] = {
    "%s Opening of Message File %s returns %s error code.\n",
    "",
    "%s Error allocating new %s %s\n",
    "",
    "%s Problem with Message File, its name and path or problem allocating memory. Error Message %s from %s "
    "is not logged. Arguments passed are: %s\n",
    "%s Environment Variable ZBN_MSG_PATH is not defined. Message file ZBNMSGS cannot be found\n",
};
constexpr int kMessageRows = sizeof kMessages / sizeof kMessages[0];

const char* const kStatusNames[] = {"Success",    "BadArgument",   "BadObject",    "BusyObject",
                                    "Duplicate",  "NotThere",      "ProtocolError", "Shortage",
                                    "SystemError", "UnknownError", "Warning",      "Authority"};

const char* statusName(int status) {
  return status >= 0 && status < static_cast<int>(sizeof kStatusNames / sizeof kStatusNames[0])
             ? kStatusNames[status]
             : "UnknownError";
}

// The insert array and the catalogue calls have 11 slots: the key and up to 10 arguments. Raising
// this limit means extending those calls too.
constexpr int kMaxTypes = 10;
constexpr size_t kMaxFallbackText = 303;
// Enough for a key such as "zbnaexhd.001", which has exactly 12 characters.
constexpr size_t kKeyWidth = 12;

// The insert error of the logMessage call running on this thread.
thread_local bool tInsertError = false;

// "%D %T " of the current local time.
std::string timeStamp() {
  char text[32] = "";
  const struct tm* local = zqlreltm(agf::nowSeconds());
  // Stays empty when no local time is available, so the trace line then carries no time.
  if (local != nullptr) strftime(text, sizeof text, "%D %T ", local);
  return text;
}

// The insert text of one argument, in a new array; null when it cannot be made.
char* makeInsert(char letter, va_list* arguments) {
  char number[64];
  const char* text = number;
  switch (letter) {
    case 's': {
      const char* s = va_arg(*arguments, const char*);
      // A null string becomes one blank.
      text = s != nullptr ? s : " ";
      break;
    }
    case 'i': std::snprintf(number, sizeof number, "%d", va_arg(*arguments, int)); break;
    // At least six characters wide: 2.5 gives " 2.500".
    case 'f': std::snprintf(number, sizeof number, "%6.3f", va_arg(*arguments, double)); break;
    case 'b': text = va_arg(*arguments, int) != 0 ? "TRUE" : "FALSE"; break;
    // An unknown letter consumes no argument, so a later letter would read the one meant for it.
    default: text = ""; break;
  }
  const size_t length = std::strlen(text);
  // The caller owns the copy and frees it with delete[]. Copying lets constants, the local number
  // buffer and the caller's strings be freed alike.
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

// The arguments as one text, a blank before each, at most kMaxFallbackText characters.
std::string fallbackText(const char* types, va_list* arguments) {
  std::string text;
  char number[64];
  for (const char* letter = types; letter != nullptr && *letter != '\0'; ++letter) {
    text += ' ';
    switch (*letter) {
      case 's': {
        const char* s = va_arg(*arguments, const char*);
        text += s != nullptr ? s : " ";
        break;
      }
      case 'i': std::snprintf(number, sizeof number, "%d", va_arg(*arguments, int)); text += number; break;
      // Differs from the catalogue insert: 2.5 appears here as 2.500000.
      case 'f': std::snprintf(number, sizeof number, "%f", va_arg(*arguments, double)); text += number; break;
      case 'b': text += va_arg(*arguments, int) != 0 ? "TRUE" : "FALSE"; break;
      default: break;
    }
  }
  text.resize(ZBN_UTF8CutLength(text.data(), text.size(), kMaxFallbackText));
  return text;
}

}  // namespace

const char* ZBN_MessageId(int number) {
  // Gives an empty string rather than null for a number out of range, so the result can always be
  // passed on as text.
  return number >= 0 && number < kMessageCount ? kMessageIds[number] : "";
}

ZBN_Logger::ZBN_Logger() {
  Delete_RegistryBuffer();
  const char* directory = BSS1_GetEnv("ZBN_MSG_PATH", nullptr);
  if (directory == nullptr) {
    // The catalogue stays unopened on this path, and later messages go to the trace.
    log_error(5, "(zbnalog.006)");
    return;
  }
  std::string* fileName = new (std::nothrow) std::string(directory);
  if (fileName == nullptr) {
    // The failure is reported by the next line, so its record is cleared. Left in place, it would
    // make the thread's next exception count as a second one and end the agent.
    if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType) pExcHndlr->remove();
    log_error(2, "(zbnalog.008)", "string", "to store Message File Name");
    return;
  }
  // Both "/opt/msgs" and "/opt/msgs/" lead to "/opt/msgs/ZBNMSGS".
  if (fileName->empty() || fileName->back() != '/') *fileName += '/';
  *fileName += "ZBNMSGS";
  RAS1_Printf(&kTrace, __LINE__, "The Message File Name is %s\n", fileName->c_str());
  const int status = zqlmsom(fileName->c_str(), static_cast<int>(fileName->size()), &catalogue_);
  if (status != 0) {
    log_error(0, "(zbnalog.007)", fileName->c_str(), statusName(status));
  } else {
    catalogueOpen_ = 1;
  }
  delete fileName;
}

ZBN_Logger::~ZBN_Logger() {
  if (catalogueOpen_ != 0) zqlmscm(&catalogue_);
  // Entries still waiting for the node are dropped here, not sent.
  delete[] retained_;
  Delete_RegistryBuffer();
}

// The letters in types must match the number and kinds of the arguments, since va_arg cannot check
// them. Null for types or key is taken as an empty string.
void ZBN_Logger::logMessage(const char* key, int productEvent, int universalLog, int number, const char* types,
                            ...) {
  if (types == nullptr) types = "";
  if (key == nullptr) key = "";
  va_list arguments;
  va_start(arguments, types);
  if (productEvent != 0 && pZBNAgent != nullptr) {
    va_list copy;
    // Reading a va_list uses it up. Each reader gets its own copy, so that arguments still stands
    // at the first one for the inserts and for the fallback text.
    va_copy(copy, arguments);
    pZBNAgent->addProductEvent(number, const_cast<char*>(types), copy);
    va_end(copy);
  }
  const int letters = static_cast<int>(std::strlen(types));
  // The flag is per thread and must be cleared for each call, or one failed insert would send this
  // thread's later messages to the trace as well.
  tInsertError = false;
  if (catalogueOpen_ != 0) {
    if (letters > kMaxTypes) {
      // The arguments are not read: the call gave more than the logger takes.
      const std::string keyText(key);
      char count[16];
      std::snprintf(count, sizeof count, "%d", letters);
      zqlmswm(ZBN_MessageId(2), 4, keyText.c_str(), count, "10", ZBN_MessageId(number));
      va_end(arguments);
      return;
    }
    char* inserts[kMaxTypes] = {};
    int made = 0;
    va_list walk;
    va_copy(walk, arguments);
    // When an insert fails, made stops at its index, so the clean-up loop frees just the strings
    // that exist.
    for (; made < letters; ++made) {
      inserts[made] = makeInsert(types[made], &walk);
      if (inserts[made] == nullptr) {
        alloc_error(key, number);
        break;
      }
    }
    va_end(walk);
    if (!tInsertError) {
      const std::string keyInsert = "(" + std::string(key).substr(0, kKeyWidth) + ")";
      // The key takes slot 0 and the arguments follow, so types "ssi" gives a count of 4.
      const char* all[kMaxTypes + 1] = {keyInsert.c_str()};
      for (int i = 0; i < letters; ++i) all[i + 1] = inserts[i];
      const char* id = ZBN_MessageId(number);
      // Unused trailing slots are not read: the count says how many are given.
      zqlmswm(id, letters + 1, all[0], all[1], all[2], all[3], all[4], all[5], all[6], all[7], all[8], all[9],
              all[10]);
      if (universalLog != 0) {
        char text[256] = {};
        char second[80] = {};
        ZQLMS_BUFFER textBuffer{text, sizeof text, 0};
        ZQLMS_BUFFER secondBuffer{second, sizeof second, 0};
        // Builds the same message again as text in a buffer, because the universal log needs the
        // string itself.
        zqlmsrm(id, &textBuffer, &secondBuffer, letters + 1, all[0], all[1], all[2], all[3], all[4], all[5],
                all[6], all[7], all[8], all[9], all[10]);
        ZBN_insert_log(id, text);
      }
    }
    for (int i = 0; i < made && i < kMaxTypes; ++i) delete[] inserts[i];
  }
  // Also reached after an insert failed with the catalogue open; alloc_error has then logged
  // message 1, and the arguments are read again from the start.
  if (catalogueOpen_ == 0 || tInsertError) {
    // Too many letters get here only with the catalogue closed, as the open case has returned
    // above. The arguments are then left unread and the text stays empty.
    if (letters <= kMaxTypes) {
      va_list walk;
      va_copy(walk, arguments);
      const std::string text = fallbackText(types, &walk);
      va_end(walk);
      log_error(key, 4, ZBN_MessageId(number), text.c_str());
    } else {
      log_error(key, 4, ZBN_MessageId(number), "");
    }
  }
  va_end(arguments);
}

// Sets the flag that makes logMessage skip the catalogue message and use the fallback. Clearing
// the recorded allocation failure keeps it from counting against the thread's next exception.
void ZBN_Logger::alloc_error(const char* key, int number) {
  tInsertError = true;
  if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType) pExcHndlr->remove();
  zqlmswm(ZBN_MessageId(1), 4, "(zbnalog.012)", "Argument string", ZBN_MessageId(number), key);
}

void ZBN_Logger::ZBN_insert_log(const char* id, const char* text) {
  if (pZBNAgent == nullptr || id == nullptr || text == nullptr) return;
  if (pZBNAgent->isAgentNodeSet() != 0) {
    // The ID is passed on its own, so the first 11 characters of the text, which begin with it,
    // are skipped. A text of 11 characters or fewer gives an empty string.
    QNAGF_insert_log(id, std::strlen(text) > 11 ? text + 11 : "", "");
    return;
  }
  // The buffer is allocated when the first entry has to wait.
  if (retained_ == nullptr) {
    retained_ = new (std::nothrow) char[kRetainSlots][kRetainWidth];
    if (retained_ == nullptr) {
      if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_Logger__RetainMessageLog");
      return;
    }
  }
  // When the slots are full, later entries are dropped and the earliest ones are kept.
  if (retainedCount_ >= kRetainSlots) return;
  std::snprintf(retained_[retainedCount_], kRetainWidth, "%s", text);
  ++retainedCount_;
}

// Sends the waiting entries in the order they came and frees the buffer. It does not test whether
// the node is set, so the caller must call it at the right time. With nothing retained it does no
// more than reset the state.
void ZBN_Logger::logRetainUserMessage() {
  for (int i = 0; i < retainedCount_ && retained_ != nullptr; ++i) {
    // The zeroed ninth byte ends the ID after its 8 characters are copied.
    char id[9] = {};
    std::memcpy(id, retained_[i], 8);
    const char* text = retained_[i];
    QNAGF_insert_log(id, std::strlen(text) > 11 ? text + 11 : "", "");
  }
  retainedCount_ = 0;
  delete[] retained_;
  retained_ = nullptr;
}

// The arguments must fit the placeholders of the chosen row: rows 0 and 2 take three strings, row
// 5 takes one. Rows out of range are ignored.
void ZBN_Logger::log_error(int row, ...) {
  if (row < 0 || row >= kMessageRows) return;
  char line[1024];
  va_list arguments;
  va_start(arguments, row);
  std::vsnprintf(line, sizeof line, kMessages[row], arguments);
  va_end(arguments);
  const size_t length = std::strlen(line);
  // The row's own newline goes, as the trace format adds one.
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  RAS1_Printf(&kTrace, __LINE__, "%s %s\n", timeStamp().c_str(), line);
}

// For row 4, whose four placeholders take the logger's own key, the message ID, the caller's key
// and the argument text, in that order.
void ZBN_Logger::log_error(const char* key, int row, const char* id, const char* text) {
  if (row < 0 || row >= kMessageRows) return;
  // The time stamp becomes part of the format string. It consists of digits, slashes, colons and
  // blanks, so it adds no conversion of its own.
  std::string format = timeStamp() + " " + kMessages[row];
  if (!format.empty() && format.back() == '\n') format.pop_back();
  format += " \n";
  char line[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(line, sizeof line, format.c_str(), "(zbnalog.005)", id != nullptr ? id : "",
                key != nullptr ? key : "", text != nullptr ? text : "");
#pragma GCC diagnostic pop
  RAS1_Printf(&kTrace, __LINE__, "%s", line);
}

void ZBN_Logger::logTakeActionMessage(QnagfAutomationCapsule* capsule, const char* result, int rc) {
  char resultText[128];
  // A result of 3 gives "TYPE=ATR;ATTR=BNCOMMAND.RESULT;ENUM=3;~".
  std::snprintf(resultText, sizeof resultText, "TYPE=ATR;ATTR=BNCOMMAND.RESULT;ENUM=%d;~", rc);
  RAS1_Printf(&kTrace, __LINE__, "TakeAction Result is '%s' Reason %d\n", result != nullptr ? result : "", rc);
  if (capsule != nullptr) {
    const char* command = capsule->Command();
    const std::string whole = command != nullptr ? command : "";
    // Limits the command to 150 bytes for the message; the capsule's own text is not changed.
    const std::string cut = whole.substr(0, ZBN_UTF8CutLength(whole.data(), whole.size(), 150));
    logMessage("zbnalog.010", 0, 0, 76, "ssi", cut.c_str(), result, rc);
    capsule->SetResults(rc);
    capsule->SetMessage(resultText);
  } else {
    // Without a capsule there is no place to return the result, so the message has an empty
    // command and also goes to the universal log.
    logMessage("zbnalog.011", 0, 1, 76, "ssi", "", result, rc);
  }
}

}  // namespace zbn
