/*
 * Holds the monitored queue manager's facts and owns the connection through which its attributes
 * are inquired. The constructor only gathers names and local facts; Connection and CommandServer
 * start as null and are set from outside. SetFunctionLevel and GetDLQName therefore return at once
 * until a connection exists. Both judge an inquiry by the registered error state and change their
 * results only when it is clean.
 */
#include "zvx/model/vx_manager_resource.h"

#include <cstring>

#include "zvx/model/queue_resource.h"
#include "zvx/model/system_command.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {

namespace {
constexpr long kParamManagerName = 2015;
constexpr long kSelectorCommandLevel = 31;
constexpr long kSelectorDeadLetterQueue = 2006;
constexpr int kDLQNameLength = 48;
constexpr int32_t kLastLevelWithoutClusters = 509;

// A failed middleware call is logged once and stays registered; other errors stay as they are.
void keepInquiryError() {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (errors->GetExpType() == ExpVX) errors->HandleAndKeep(0);
}
}  // namespace

VXManagerResource::VXManagerResource(const char* managerName, const char* replyQueueName) : MonitoredResource(this) {
  CopyName(ManagerName, 48, managerName);
  CopyName(ReplyQueueName, 48, replyQueueName);
  GetSystemName(SystemName, sizeof SystemName);
  GetVXVersionID(VXVersion, sizeof VXVersion);
  char nameForSearch[49];
  // All 49 bytes are copied, terminator included, so the lookup works on its own buffer and
  // ManagerName stays untouched.
  std::memcpy(nameForSearch, ManagerName, sizeof nameForSearch);
  GetVXMStartDateTime(nameForSearch, StartDate, StartTime);
  // The call writes a long, which can be wider than the int32_t member, so a local receives it
  // first.
  long platform = 0;
  GetVXMPlatform(&platform);
  Platform = static_cast<int32_t>(platform);
}

VXManagerResource::~VXManagerResource() {
  // The lists are emptied while the command server and the connection still exist.
  Cleanup();
  delete CommandServer;
  CommandServer = nullptr;
  delete Connection;
  Connection = nullptr;
}

void VXManagerResource::InsertResourceId(PCFMessage& message) const {
  message.NewParameter(kParamManagerName, ManagerName);
}

void VXManagerResource::Cleanup() {
  QueueMasks.clearAndDestroy();
  ChannelMasks.clearAndDestroy();
  Queues.clearAndDestroy();
  Channels.clearAndDestroy();
  Sample empty;
  *getLastSample() << empty;
}

void VXManagerResource::SetFunctionLevel() {
  if (Connection == nullptr) return;
  long selector = kSelectorCommandLevel;
  long level = 0;
  Connection->ManagerInquire(1, &selector, 1, &level, 0, nullptr);
  if (!MAGFExceptionHandler::Get()->IsOK()) {
    keepInquiryError();
    // Returning before the assignments keeps the two levels consistent with each other.
    return;
  }
  commandLevel_ = static_cast<int32_t>(level);
  functionLevel_ = FunctionLevelFor(commandLevel_);
}

int32_t VXManagerResource::FunctionLevelFor(int32_t commandLevel) {
  // 509 gives 0 and 510 gives 1.
  return commandLevel > kLastLevelWithoutClusters ? 1 : 0;
}

void VXManagerResource::GetDLQName(char* buffer, int size) {
  if (Connection == nullptr) return;
  long selector = kSelectorDeadLetterQueue;
  char name[kDLQNameLength];
  // The reply is a fixed 48-character field without a terminator, hence the explicit source length
  // in the copy below.
  std::memset(name, ' ', sizeof name);
  Connection->ManagerInquire(1, &selector, 0, nullptr, kDLQNameLength, name);
  if (!MAGFExceptionHandler::Get()->IsOK()) {
    keepInquiryError();
    return;
  }
  if (size <= 0) return;
  // The buffer holds size bytes, the terminator included.
  CopyString(buffer, name, size - 1, kDLQNameLength);
}

}  // namespace zvx
