#include "zvx/access/command_handler.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "zvx/access/automation_request.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/action_log.h"
#include "zvx/requests/name_masks.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/utf8_conversion.h"

namespace zvx {

namespace {

TracePoint kHandlerTrace = RAS1_POINT("zvxactn", "ZVX_CommandHandler");
TracePoint kTypeTrace = RAS1_POINT("zvxactn", "DetermineType");

constexpr int kPrefixLength = 3;
constexpr int kUserIdWidth = 12;
constexpr int kOriginTokenBytes = 32;
constexpr size_t kFirstPartWidth = 48;
constexpr int kCommandBuffer = 1024;
constexpr const char* kUserPrefix = "USER=";
constexpr size_t kUserPrefixLength = 5;

// The portal user without trailing blanks and NULs.
RWCString portalUser(const char* user) {
  if (user == nullptr) return RWCString("");
  size_t length = std::strlen(user);
  while (length > 0 && user[length - 1] == ' ') --length;
  return RWCString(user, length);
}

// Whether the portal user's own name becomes the middleware user id: the
// setting empty or "UIUSER", trailing blanks aside.
bool runsAsPortalUser(const char* account) {
  std::string_view setting(account, strnlen(account, sizeof AGFVXManagerResource::ACTIONACCOUNT - 1));
  while (!setting.empty() && setting.back() == ' ') setting.remove_suffix(1);
  return setting.empty() || setting == "UIUSER";
}

// The user id of a reflex command: what follows "USER=" in ACTIONACCOUNT.
// The prefix in any case, as the command file accepts it: "user=bob" runs as
// bob, never under the agent's own identity. False for "USER=" naming no
// user: the command is refused rather than run under the agent's identity.
bool reflexUserId(const char* account, char (&userId)[kUserIdWidth + 1]) {
  std::memset(userId, 0, sizeof userId);
  if (strncasecmp(account, kUserPrefix, kUserPrefixLength) != 0) return true;
  if (NamesNoUser(account + kUserPrefixLength)) return false;
  std::strncpy(userId, account + kUserPrefixLength, kUserIdWidth);
  return true;
}

// Fills the origin columns and the command text of a user-issued command's row.
void fillUserIssuedRow(ActionLogSample& sample, const char* userId, const char* logText, int isUTF8) {
  char stamp[17];
  SetSampleText(sample.log_dttm, sizeof sample.log_dttm, ActiontLogCollector::getTimeStamp(stamp));
  SetSampleText(sample.userid, sizeof sample.userid, userId);
  sample.acttype = kActionCommand;
  const ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr);
  int ccsid = 0;  // without the record, the locale's code page
  if (origin != nullptr) {
    std::memcpy(sample.originnode, origin->originnode, sizeof sample.originnode);
    std::memcpy(sample.qmname, origin->qmname, sizeof sample.qmname);
    std::memcpy(sample.host_name, origin->host_name, sizeof sample.host_name);
    ccsid = origin->ccsid;
  }
  if (isUTF8) {
    SetSampleText(sample.actcmd, sizeof sample.actcmd, logText);
  } else {
    ConvertStringToUTF8(0, sample.actcmd, sizeof sample.actcmd, logText, static_cast<int>(std::strlen(logText)),
                        ccsid);
  }
}

}  // namespace

int AuthorizeTakeActionUser(const char* clientId, char (&userId)[kUserIdWidth + 1]) {
  std::memset(userId, 0, sizeof userId);
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  if (manager == nullptr || clientId == nullptr) return 0;
  // The whole name is checked; a name that would itself become the user id
  // must fit it, or the command would run as another user.
  if (ZVX_MaskList::GetTakeActionUserID(manager->ACTIONAUTHUSERS, manager->ACTIONACCOUNT, clientId, userId,
                                         sizeof userId) == 0 ||
      (runsAsPortalUser(manager->ACTIONACCOUNT) && std::strlen(clientId) > static_cast<size_t>(kUserIdWidth))) {
    std::memset(userId, 0, sizeof userId);
    return 0;
  }
  return 1;
}

int DetermineType(qnagf* request, int row, int& userIssued, RWCString& originNode, RWCString& secondPart,
                  RWCString& firstPart) {
  userIssued = 0;
  std::string node;
  const char* table = request != nullptr ? request->TableName() : nullptr;
  if (table != nullptr && std::strcmp(table, "CLACTRMT") == 0) {
    userIssued = 1;
    const char* destination = request->DestinationNode();
    if (destination != nullptr && destination[0] != '\0') {
      node = destination;
    } else {
      request->ResetGetSubnode();
      const char* subnode = request->GetSubnode();
      if (subnode != nullptr) node = subnode;
    }
  } else {
    ColumnInfo column{};
    char name[] = "ORIGINNODE";
    if (request == nullptr || request->GetColumnInfoByName(&column, name) != 0) return 1;
    const char* data = request->Data(row);
    if (data != nullptr && column.offset >= 0 && column.length > 0) {
      const int width = column.length < kOriginTokenBytes ? column.length : kOriginTokenBytes;
      const char* at = data + column.offset;
      node.assign(at, strnlen(at, static_cast<size_t>(width)));
    }
    TracePrintf(kTypeTrace, RAS1_DETAIL, "Origin node:  %s\n", node.c_str());
  }
  originNode = RWCString(node.c_str());
  // The ':'-separated tokens; runs of ':' separate like one.
  std::string tokens[2];
  size_t found = 0, at = 0;
  while (found < 2 && at < node.size()) {
    const size_t start = node.find_first_not_of(':', at);
    if (start == std::string::npos) break;
    const size_t end = node.find(':', start);
    tokens[found++] = node.substr(start, end == std::string::npos ? std::string::npos : end - start);
    at = end == std::string::npos ? node.size() : end;
  }
  tokens[0].resize(kFirstPartWidth, ' ');
  firstPart = RWCString(tokens[0].c_str());
  secondPart = RWCString(tokens[1].c_str());
  return 0;
}

long PrepareCommandText(const char* command, int isUTF8, char (&prepared)[1024], const char** logText) {
  std::memset(prepared, 0, sizeof prepared);
  const char* text = command != nullptr ? command : "";
  // The prefix is dropped unseen; a shorter text becomes empty.
  text = strnlen(text, kPrefixLength) < static_cast<size_t>(kPrefixLength) ? "" : text + kPrefixLength;
  while (*text == ' ') ++text;
  if (std::strncmp(text, "ZGT:", 4) == 0) text += 4;
  *logText = text;
  const size_t length = std::strlen(text);
  if (length == 0) return 0;
  // The text and its terminator must fit: a cut command would run without its
  // tail, and a conversion that fails or fills the buffer would send an empty
  // or cut one.
  if (length >= sizeof prepared) return kResultTextUnusable;
  if (!isUTF8) {
    std::memcpy(prepared, text, length);
    return 0;
  }
  const int converted = ConvertStringToUTF8(1, prepared, kCommandBuffer, text, static_cast<int>(length), 0);
  if (converted <= 0 || converted >= kCommandBuffer) {
    std::memset(prepared, 0, sizeof prepared);
    return kResultTextUnusable;
  }
  return 0;
}

long ZVX_CommandHandler(QnagfAutomationCapsule* capsule) {
  qnagf* request = capsule->Request();
  const int row = capsule->DataRowNum();
  int userIssued = 0;
  RWCString originNode, secondPart, firstPart;
  const int type = DetermineType(request, row, userIssued, originNode, secondPart, firstPart);
  ActiontLogCollector* collector = ActiontLogCollector::getInstance();
  auto sample = std::make_unique<ActionLogSample>();
  std::memset(sample.get(), 0, sizeof(ActionLogSample));
  AGFVXManagerResource* manager = pAGFVXManagerResource;

  long result = 0;
  bool logRow = false;
  char userId[kUserIdWidth + 1] = {};
  if (type != 0) {
    result = kResultNoOriginNode;
  } else if (manager == nullptr || manager->Status() == 0) {
    result = kResultManagerGone;
  } else {
    bool authorized = true;
    if (userIssued) {
      logRow = true;
      const RWCString clientId = portalUser(capsule->User());
      if (AuthorizeTakeActionUser(clientId.data(), userId) == 0) {
        authorized = false;
        result = kResultNotAuthorized;
      }
      TracePrintf(kHandlerTrace, RAS1_DETAIL, "RVC ClientID: %s\n Send to ZVXAgent's ID is:%s", clientId.data(),
                  userId);
    } else {
      if (!reflexUserId(manager->ACTIONACCOUNT, userId)) {
        authorized = false;
        result = kResultNotAuthorized;
      }
      TracePrintf(kHandlerTrace, RAS1_DETAIL, "Reflex automation call\n");
      TracePrintf(kHandlerTrace, RAS1_DETAIL, "Take action userID is:%s", userId);
    }
    if (authorized) {
      char prepared[kCommandBuffer];
      const char* logText = "";
      const int isUTF8 = capsule->IsUTF8command();
      result = PrepareCommandText(capsule->Command(), isUTF8, prepared, &logText);
      TracePrintf(kHandlerTrace, RAS1_DETAIL, "The take action command:%s\n", prepared);
      if (result == 0) {
        auto* automation = new AutomationRequest(prepared, userIssued, userId);
        if (automation == nullptr) {
          result = kResultNoStorage;
        } else {
          const int handedOver = automation->Execute();
          // A reflex request handed over belongs to the request server, as
          // does one given up at the agent's stop; a user-issued one is
          // complete here, and one refused is still ours.
          if (handedOver == Request::kGivenUp) {
            result = Request::kStopRC2;
          } else if (userIssued || handedOver == 0) {
            result = automation->RC2() != 0 ? automation->RC2() : automation->RC0();
            delete automation;
          }
        }
      }
      if (userIssued && collector != nullptr) fillUserIssuedRow(*sample, userId, logText, isUTF8);
    }
  }

  TracePrintf(kHandlerTrace, RAS1_DETAIL, "Result to framework is: %d\n", static_cast<int>(result));
  capsule->SetResults(result);
  char message[64];
  std::snprintf(message, sizeof message, "TYPE=ATR;ATTR=QMCOMMAND.RESULT;ENUM=%d;~", static_cast<int>(result));
  capsule->SetMessage(message);
  if (qnagf* carrier = capsule->Request()) carrier->FinishedAutomationCommand(capsule);
  if (logRow && collector != nullptr) {
    sample->vxrsncode = static_cast<int32_t>(result);
    collector->emitSample(*sample);
  }
  return 0;
}

}  // namespace zvx
