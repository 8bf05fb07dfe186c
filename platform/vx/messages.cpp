/*
 * Builds the finished line for a message number: the prefix "AVXnnnn: " and then the wording from
 * a fixed table with the caller's arguments filled in. The numbers come from the header's
 * enumeration, the wordings from the table, and a linear search joins them at each call. Nothing
 * is printed here or kept between calls; the caller gets a string of its own. The places in a
 * wording are filled strictly by position, so a change to their order or number has to be made
 * together with the calls that use that message.
 */
#include "vx/messages.h"

#include <cstdio>

namespace vx::msg {
namespace {

// The text is a literal that lives as long as the program. "%s" is the one placeholder that text()
// knows, so numbers have to be passed as text.
struct Entry {
  Id id;
  const char* format;
};

// The rows may stand in any order, since the search compares ids and not positions. The two
// channel wordings end in a place with no blank before it: "is starting%s." needs an addition that
// brings its own leading blank, or an empty one to give "is starting.". kRepliesDiscarded takes
// four arguments: the count, the queue and two reasons.
constexpr Entry kCatalogue[] = {
    {kQMgrStarted, "Queue manager %s is serving applications."},
    {kQMgrEnded, "Queue manager %s has stopped."},
    {kQMgrNotLoaded, "Queue manager %s cannot read its object definitions: %s"},
    {kQMgrNoThread, "No thread could be started for a new connection (%s); it was turned away."},
    {kQMgrUnknown, "There is no queue manager called %s."},
    {kQMgrNotLocked, "Queue manager %s cannot have its lock: %s."},
    {kQMgrCannotServe, "Queue manager %s cannot serve: %s"},
    {kQMgrNotDurable, "Queue manager %s could not write %s."},
    {kChannelStarting, "Channel '%s' is starting%s."},
    {kChannelEnded, "Channel '%s' ended%s."},
    {kRepliesDeadLettered, "%s command replies for queue %s could not be put there (reason %s); they went to %s."},
    {kRepliesDiscarded, "%s command replies for queue %s could not be put there (reason %s) nor dead-lettered (reason %s); they were discarded."},
    {kQMgrNoInstallationLock, "Queue manager %s cannot have the installation's lock (%s)."},
    {kQMgrNoErrorFile, "Queue manager %s cannot open its error file %s: %s"},
    {kRunning, "VXSeries queue manager running; end it first."},
    {kExists, "A queue manager with that name exists already."},
    {kNameNotValid, "That is not a valid queue-manager name."},
    {kCreated, "Queue manager %s created with %s default objects."},
    {kNoDirectory, "Directory %s could not be made."},
    {kNotWritten, "File %s could not be written."},
    {kStarting, "Starting queue manager %s."},
    {kStarted, "Queue manager %s is up."},
    {kNotStarted, "Queue manager %s did not come up."},
    {kEndAccepted, "Queue manager %s will stop once its last application has disconnected."},
    {kEnding, "Queue manager %s is stopping."},
    {kEnded, "Queue manager %s has stopped."},
    {kNotEnded, "Queue manager %s did not stop."},
    {kDeleted, "Queue manager %s and its files are gone."},
    {kNotRemoved, "Directory %s could not be removed."},
    {kSwitchRefused, "The queue manager refused the switch, reason %s."},
    {kTriggerMonitorStarted, "Trigger monitor for queue manager %s is waiting."},
    {kChannelInitiatorStarted, "Channel initiator for queue manager %s is waiting."},
    {kInitiationQueueMissing, "Initiation queue %s cannot be opened, reason %s."},
    {kInitiatorEnded, "%s for queue manager %s has stopped."},
    {kNoInstallationLock, "The installation's lock cannot be had (%s); nothing was done."},
    {kDirectoryLeft, "Directory %s is left from a queue manager %s that the installation does not list; dltvxm removes it."},
    {kStartAwaited, "Queue manager %s is starting; waiting until it serves."},
    {kStillStarting, "Queue manager %s is still starting; it was not ended."},
    {kNotRunAsOwner, "The queue manager's process cannot run as the owner of its files (user %s): %s"},
    {kNotAnswering, "Queue manager %s is running but gave no answer."},
    {kNotActingAsOwner, "The queue manager's files cannot be worked on as their owner (user %s): %s"},
    {kConnectionLimit, "Queue manager %s could not be reached, reason %s (its connection limit is reached)."},
    {kCommandServerStarted, "Command server of %s is reading its queue."},
    {kCommandServerEnded, "Command server of %s has stopped."},
    {kCommandServerNotRunning, "Command server of %s was not running."},
    {kCommandServerNotStarted, "Command server of %s could not start, reason %s."},
    {kScriptStart, "Running script commands on queue manager %s."},
    {kScriptRead, "%s commands read."},
    {kScriptAllDone, "Every command ran."},
    {kScriptFailures, "%s commands failed or were not understood."},
    {kStatementTooLong, "Statement too long: %s bytes, at most %s; it was not run."},
    {kNotDurable, "The changes the commands made could not be put on disk, reason %s."},
    {kNoAnswer, "Queue manager %s is running but gave no answer to the command; the commands after it were not run."},
    {kSyntaxError, "Command not understood, at or before the end of:\n%s\n(%s)"},
    {kDisplay, "Details of the %s:"},
    {kStartAccepted, "The %s is starting."},
    {kStopAccepted, "The %s is stopping."},
    {kObjectCreated, "The %s was defined."},
    {kObjectDeleted, "The %s was deleted."},
    {kObjectChanged, "The %s was altered."},
    {kObjectNotFound, "No object called %s."},
    {kObjectExists, "An object of that name exists already."},
    {kObjectInUse, "The object is open and cannot be changed now."},
    {kQueueNotEmpty, "The queue still holds messages."},
    {kNoChannelStatus, "The channel has no status to show."},
    {kCommandFailed, "The command failed, reason %s."},
    {kNoGroup, "The queue manager belongs to no queue-sharing group."},
    {kGroup, "The queue manager belongs to the queue-sharing group %s."},
    {kSampleStart, "%s starts."},
    {kSampleEnd, "%s ends."},
    {kSampleCallFailed, "%s failed, reason %s."},
    {kSampleTarget, "Putting on queue %s."},
    {kSampleMessage, "message <%s>"},
    {kSampleNoMore, "No more messages."},
    {kAuthWordUnknown, "There is no authority called %s."},
    {kAuthNotForType, "Authority %s does not apply to objects of type %s."},
    {kAuthObjectNotFound, "There is no %s called %s."},
    {kAuthTypeNotValid, "%s is not an object type."},
    {kAuthHolderNotValid, "%s is not a valid principal or group name."},
    {kAuthNotInstallationUser, "Only the installation's user may change authorities."},
    {kAuthNotWritten, "The authority records in %s could not be written."},
    {kDoesNotExist, "No VXSeries queue manager of that name exists."},
    {kNotAuthorized, "You are not authorized for this."},
    {kNotActive, "The VXSeries queue manager is not available."},
};

}  // namespace

// Copies the wording character by character and puts the next argument at each "%s". For
// kNotWritten with "a.ini" the result is "AVX2006: File a.ini could not be written." Inserted text
// is not scanned again, so a "%s" inside an argument comes out as it is.
std::string text(Id id, std::initializer_list<std::string_view> args) {
  const char* format = "";
  // The loop runs to the end of the table, so of two rows with one id the later would win. An id
  // without a row leaves the wording empty, and the result is the prefix alone.
  for (const Entry& e : kCatalogue)
    if (e.id == id) format = e.format;
  // The prefix takes 9 characters and a NUL for a four-digit number; 16 bytes would hold even a
  // ten-digit one.
  char number[16];
  std::snprintf(number, sizeof number, "AVX%04d: ", static_cast<int>(id));
  std::string out = number;
  const std::string_view* next = args.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    // p is not at the terminator here, so p[1] is at worst the NUL. A "%" before anything but "s"
    // is copied like other characters.
    if (p[0] == '%' && p[1] == 's') {
      // Places beyond the last argument stay empty and surplus arguments are dropped, so a wrong
      // count alters the text but reads nothing past the list.
      if (next != args.end()) out += *next++;
      // Steps onto the "s"; the loop's own increment then passes it.
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace vx::msg
