/*
 * Builds on-demand inquiries: each command class turns the name or id it was given into a PCF
 * message and into the matching DISPLAY text. PCFCommand traces the request, then gives
 * buildInquiry a command number, an attribute-list parameter and a lambda that adds the command's
 * own parameters. GetCommandDescription joins the text into a newly allocated array. Both are
 * const and work from what the constructor stored, so they can be called in any order and
 * repeatedly. The channel, namelist and queue classes keep the caller's pointer, while the
 * connection and listener classes copy up to 48 characters.
 */
#include "zvx/requests/demand_commands.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "agf/ras1.h"
#include "zvx/model/display_commands.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

constexpr long kAllAttributes = 1009;

constexpr long kInquireQueue = 13, kInquireChannel = 25, kInquireNamelist = 36, kInquireQueueStatus = 41,
               kInquireChannelStatus = 42, kInquireClusterQmgr = 70, kInquireConnection = 85,
               kInquireListener = 97, kInquireListenerStatus = 98, kInquireManagerStatus = 161;

constexpr long kParamQueueName = 2016, kParamQueueType = 20, kParamClusterInfo = 1083, kParamQueueAttrs = 1002,
               kParamChannelName = 3501, kParamChannelType = 1511, kParamChannelAttrs = 1015,
               kParamClusterQmgrName = 2031, kParamClusterQmgrAttrs = 1093, kParamChannelStatusAttrs = 1524,
               kParamNamelistName = 2010, kParamNamelistAttrs = 1004, kParamStatusType = 1103,
               kParamQueueStatusAttrs = 1026, kParamGenericConnectionId = 7007, kParamConnectionId = 7006,
               kParamConnectionInfoType = 1110, kParamConnectionAttrs = 1107, kParamManagerStatusAttrs = 1229,
               kParamListenerName = 3554, kParamListenerStatusAttrs = 1223, kParamListenerAttrs = 1222;

constexpr long kAllQueueTypes = 1001, kAllChannelTypes = 5, kQueueStatusType = 1105, kHandleStatusType = 1104,
               kConnectionInfo = 1111, kHandleInfo = 1112;
// Each byte is written as two hex digits, so the 48 characters that keepName retains are exactly
// one full id.
constexpr int kConnectionIdBytes = 24;

// One trace point serves every PCFCommand below; the message text tells the commands apart.
TracePoint kCommandTrace = RAS1_POINT("zvxdemnd", "DemandCommand::PCFCommand");

// The pieces joined into a new text (array new); NULL when there is no room.
char* joinText(std::initializer_list<const char*> pieces) {
  // Starts at 1 for the terminator. For "DISPLAY NAMELIST(", "NL1" and ") ALL" the sum is 1 + 17 +
  // 3 + 5 = 26. No piece may be null, since strlen and strcat read each one.
  size_t length = 1;
  for (const char* piece : pieces) length += std::strlen(piece);
  char* text = new (std::nothrow) char[length];
  if (text == nullptr) return nullptr;
  // strcat looks for the end of the existing text, so the new array must begin as an empty string.
  text[0] = '\0';
  for (const char* piece : pieces) std::strcat(text, piece);
  return text;
}

// At most 48 characters of name, terminated, the rest zero.
void keepName(char (&field)[49], const char* name) {
  // Zeroing all 49 bytes and copying at most 48 guarantees the terminator, even for a longer name.
  // convertConnectionID also relies on the zero tail. The name must not be null.
  std::memset(field, 0, sizeof field);
  std::strncpy(field, name, sizeof field - 1);
}

// The inquiry with the attribute list {1009} appended last; NULL on failure.
template <class AddParameters>
PCFMessage* buildInquiry(long command, long attributeList, AddParameters addParameters) {
  PCFMessage* message = NewCommandMessage(command);
  // Without a message the lambda is not run, so the lambdas can use their reference without a
  // check.
  if (message == nullptr) return nullptr;
  // The command's own parameters go in first, in the order in which the lambda adds them; the
  // attribute list follows them.
  addParameters(*message);
  message->NewParameterList(attributeList, 1, &kAllAttributes);
  // The caller gets what FinishCommandMessage returns, which need not be the message built above,
  // so do not return message directly.
  return FinishCommandMessage(message);
}

}  // namespace

// Accepts both letter cases: '7' gives 7, 'b' and 'B' give 11. Any other character, the terminator
// included, gives 0 and is not reported, so a caller cannot tell it from the digit '0'.
unsigned char FromHex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0;
}

// '4' and 'D' give 4 * 16 + 13 = 77, which is 0x4D. The largest result, from 'F' and 'F', is 255
// and fits the byte.
unsigned char ConvertFromHex(char high, char low) {
  return static_cast<unsigned char>(FromHex(high) * 16 + FromHex(low));
}

// ---- Channels and namelists ----

DisplayChannelDemandCmd::DisplayChannelDemandCmd(char* channelName, int type, int timeout)
    : DemandCommand(timeout), type_(type), channelName_(channelName) {}

PCFMessage* DisplayChannelDemandCmd::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display Channel command generated for channel=%s, type=%d\n",
              channelName_, type_);
  return buildInquiry(kInquireChannel, kParamChannelAttrs, [this](PCFMessage& m) {
    m.NewParameter(kParamChannelName, channelName_);
    // The request carries kAllChannelTypes whatever type_ holds; type_ appears only in the trace.
    m.NewParameter(kParamChannelType, kAllChannelTypes);
  });
}

char* DisplayChannelDemandCmd::GetCommandDescription() const {
  return joinText({"DISPLAY CHANNEL(", channelName_, ") ALL"});
}

// Only the pointer is stored, so the name must stay valid for as long as the command is asked for
// its message or description.
DisplayClusqmgrDemandCmd::DisplayClusqmgrDemandCmd(char* channelName, int type, int timeout)
    : DemandCommand(timeout), type_(type), channelName_(channelName) {}

PCFMessage* DisplayClusqmgrDemandCmd::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display Channel command generated for channel=%s, type=%d\n",
              channelName_, type_);
  return buildInquiry(kInquireClusterQmgr, kParamClusterQmgrAttrs, [this](PCFMessage& m) {
    // The cluster queue manager is left generic with "*"; the channel name is what narrows the
    // answer.
    m.NewParameter(kParamClusterQmgrName, "*");
    m.NewParameter(kParamChannelName, channelName_);
  });
}

char* DisplayClusqmgrDemandCmd::GetCommandDescription() const {
  return joinText({"DISPLAY CLUSQMGR(*) CHANNEL(", channelName_, ") ALL"});
}

DisplayChStatusCommand::DisplayChStatusCommand(char* channelName, int timeout)
    : DemandCommand(timeout), channelName_(channelName) {}

// The channel name is the only selection, so no type or instance restricts the inquiry.
PCFMessage* DisplayChStatusCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display ChStatus command generated for channel=%s\n", channelName_);
  return buildInquiry(kInquireChannelStatus, kParamChannelStatusAttrs,
                      [this](PCFMessage& m) { m.NewParameter(kParamChannelName, channelName_); });
}

char* DisplayChStatusCommand::GetCommandDescription() const {
  return joinText({"DISPLAY CHSTATUS(", channelName_, ") ALL"});
}

DisplayNamelistDemandCmd::DisplayNamelistDemandCmd(char* namelistName, int timeout)
    : DemandCommand(timeout), namelistName_(namelistName) {}

// The name goes into the message as given, so any pattern in it reaches the receiver unchanged.
PCFMessage* DisplayNamelistDemandCmd::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display NameList command generated for Namelist=%s\n", namelistName_);
  return buildInquiry(kInquireNamelist, kParamNamelistAttrs,
                      [this](PCFMessage& m) { m.NewParameter(kParamNamelistName, namelistName_); });
}

char* DisplayNamelistDemandCmd::GetCommandDescription() const {
  return joinText({"DISPLAY NAMELIST(", namelistName_, ") ALL"});
}

// ---- Queues ----

DisplayQStatusCommand::DisplayQStatusCommand(char* queueName, int statusType, int timeout)
    : DemandCommand(timeout), statusType_(statusType), queueName_(queueName) {}

PCFMessage* DisplayQStatusCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display QStatus command generated for queue=%s, type=%d\n", queueName_,
              statusType_);
  return buildInquiry(kInquireQueueStatus, kParamQueueStatusAttrs, [this](PCFMessage& m) {
    m.NewParameter(kParamQueueName, queueName_);
    // Only 1 asks for queue status; every other value, not just 2, asks for handle status.
    // GetCommandDescription makes the same choice, so change both together or the text no longer
    // describes the message.
    m.NewParameter(kParamStatusType, statusType_ == 1 ? kQueueStatusType : kHandleStatusType);
  });
}

char* DisplayQStatusCommand::GetCommandDescription() const {
  // With queue "Q1" and status type 1 this gives DISPLAY QSTATUS(Q1) TYPE(QUEUE) ALL; the closing
  // bracket of TYPE is part of the chosen piece.
  return joinText({"DISPLAY QSTATUS(", queueName_, ") TYPE(", statusType_ == 1 ? "QUEUE) ALL" : "HANDLE) ALL"});
}

DisplayQueueDemandCmd::DisplayQueueDemandCmd(char* queueName, int type, int timeout)
    : DemandCommand(timeout), type_(type), queueName_(queueName) {}

PCFMessage* DisplayQueueDemandCmd::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display Queue command generated for queue=%s, type=%d\n", queueName_,
              type_);
  return buildInquiry(kInquireQueue, kParamQueueAttrs, [this](PCFMessage& m) {
    m.NewParameter(kParamQueueName, queueName_);
    // As with channels, the request is for kAllQueueTypes and type_ is only traced.
    m.NewParameter(kParamQueueType, kAllQueueTypes);
    // The L matters: NewParameter takes numbers as well as text, and a plain 0 converts equally
    // well to long and to a null pointer, which would make the call ambiguous.
    m.NewParameter(kParamClusterInfo, 0L);
  });
}

char* DisplayQueueDemandCmd::GetCommandDescription() const {
  return joinText({"DISPLAY QUEUE(", queueName_, ") ALL"});
}

// ---- Connections ----

DisplayConnAppCommand::DisplayConnAppCommand(const void* connectionId, int kind, int timeout)
    : DemandCommand(timeout), kind_(kind) {
  // The id arrives as an untyped pointer but is read as NUL-terminated hex text, not as 24 binary
  // bytes. A binary id would be cut at its first zero byte.
  keepName(connectionId_, static_cast<const char*>(connectionId));
}

// out must hold 24 bytes. The last pair read is at 46 and 47, inside the kept copy. "414D5" gives
// 0x41, 0x4D, 0x50 and then zeros, since the missing digit counts as 0.
void DisplayConnAppCommand::convertConnectionID(unsigned char* out) const {
  // The kept copy is zero-filled to 49 bytes, so a short id ends in zero bytes.
  for (int i = 0; i < kConnectionIdBytes; ++i) out[i] = ConvertFromHex(connectionId_[2 * i], connectionId_[2 * i + 1]);
}

PCFMessage* DisplayConnAppCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display QConnection command generated for connection=%s, type=%d\n",
              connectionId_, kind_);
  return buildInquiry(kInquireConnection, kParamConnectionAttrs, [this](PCFMessage& m) {
    // Kinds 1 and 3 send a generic id of length 0 and differ in the information type; kind 2 names
    // one connection and asks for its handles. GetCommandDescription must follow the same
    // numbering.
    switch (kind_) {
      case 1:
        m.NewCFBSParameter(kParamGenericConnectionId, "", 0);
        m.NewParameter(kParamConnectionInfoType, kConnectionInfo);
        break;
      case 2: {
        unsigned char id[kConnectionIdBytes];
        convertConnectionID(id);
        // The binary id can contain zero bytes, so it goes as a byte string with an explicit
        // length, not as text.
        m.NewCFBSParameter(kParamConnectionId, id, kConnectionIdBytes);
        m.NewParameter(kParamConnectionInfoType, kHandleInfo);
        break;
      }
      case 3:
        m.NewCFBSParameter(kParamGenericConnectionId, "", 0);
        m.NewParameter(kParamConnectionInfoType, kHandleInfo);
        break;
      // Any other kind still yields an inquiry, carrying just the attribute list.
      default:
        break;
    }
  });
}

char* DisplayConnAppCommand::GetCommandDescription() const {
  // The longest text is kind 2 with a full id: 13 + 48 + 18 = 79 characters and the terminator, so
  // 96 bytes suffice. Starting empty covers kinds without a branch.
  char text[96] = "";
  if (kind_ == 1) {
    std::snprintf(text, sizeof text, "DISPLAY CONN(*) TYPE(CONN) ALL");
  } else if (kind_ == 2) {
    std::snprintf(text, sizeof text, "DISPLAY CONN(%s) TYPE(HANDLE) ALL", connectionId_);
  } else if (kind_ == 3) {
    std::snprintf(text, sizeof text, "DISPLAY CONN(*) TYPE(HANDLE) ALL");
  }
  // text is local, so the caller gets an allocated copy; for an unknown kind that copy is an empty
  // string, not null.
  return joinText({text});
}

// ---- Queue manager and listeners ----

DisplayCurrentQMStatusCommand::DisplayCurrentQMStatusCommand(int timeout) : DemandCommand(timeout) {}

PCFMessage* DisplayCurrentQMStatusCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display QMStatus command.\n");
  // The lambda adds nothing: this inquiry has no name to select by and carries the attribute list
  // alone.
  return buildInquiry(kInquireManagerStatus, kParamManagerStatusAttrs, [](PCFMessage&) {});
}

char* DisplayCurrentQMStatusCommand::GetCommandDescription() const { return joinText({"DISPLAY QMSTATUS ALL"}); }

DisplayLSStatusCommand::DisplayLSStatusCommand(const char* listenerName, int timeout) : DemandCommand(timeout) {
  // The name is copied, so the caller's text may go away after construction, unlike with the queue
  // and channel commands.
  keepName(listenerName_, listenerName);
}

PCFMessage* DisplayLSStatusCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display LSStatus command.\n");
  return buildInquiry(kInquireListenerStatus, kParamListenerStatusAttrs,
                      [this](PCFMessage& m) { m.NewParameter(kParamListenerName, listenerName_); });
}

char* DisplayLSStatusCommand::GetCommandDescription() const { return joinText({"DISPLAY LSSTATUS(*) ALL"}); }

DisplayListenerCommand::DisplayListenerCommand(const char* listenerName, int timeout) : DemandCommand(timeout) {
  keepName(listenerName_, listenerName);
}

PCFMessage* DisplayListenerCommand::PCFCommand() const {
  TracePrintf(kCommandTrace, RAS1_DETAIL, "Display Listener command.\n");
  // listenerName_ is an array inside the object and always terminated, so it can be passed as
  // plain text.
  return buildInquiry(kInquireListener, kParamListenerAttrs,
                      [this](PCFMessage& m) { m.NewParameter(kParamListenerName, listenerName_); });
}

char* DisplayListenerCommand::GetCommandDescription() const { return joinText({"DISPLAY LISTENER(*) ALL"}); }

}  // namespace zvx
