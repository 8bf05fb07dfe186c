/*
 * Matches mask names against resource names and against each other, and sends the display commands
 * of those masks that are still needed. The list's TestSuperceded records in superceded_ which
 * masks another one covers, and Collect skips masks with that mark, so the marking pass has effect
 * only when it runs first. For the rest, Collect builds commands and passes them to
 * SubmitAndDrain, which submits one and processes messages before the next is sent. A name is
 * compared up to the first '*' of a mask, and what stands behind that '*' plays no part.
 */
#include "zvx/model/resource_mask.h"

#include <cstring>

#include "zvx/model/display_commands.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/system_command.h"
#include "zvx/model/vx_manager_resource.h"

namespace zvx {

namespace {
constexpr long kLocalQueue = 1;
constexpr long kPredefined = 1, kPermanentDynamic = 2, kTemporaryDynamic = 3;
}  // namespace

bool ResourceMask::operator==(const ResourceMask& other) const {
  return std::strcmp(GetMaskName(), other.GetMaskName()) == 0;
}

bool ResourceMask::operator<(const ResourceMask& other) const {
  return std::strcmp(GetMaskName(), other.GetMaskName()) < 0;
}

void ResourceMask::describeName(const char* name) {
  // An empty name has no last character, so the length test must come before name[length - 1] is
  // read.
  size_t length = std::strlen(name);
  nameLength_ = static_cast<int32_t>(length);
  generic_ = length > 0 && name[length - 1] == '*' ? 1 : 0;
}

void ResourceMask::setDefinitionTypes(int predefined, int permanentDynamic, int temporaryDynamic) {
  predefined_ = predefined;
  permanentDynamic_ = permanentDynamic;
  temporaryDynamic_ = temporaryDynamic;
}

int ResourceMask::TestApply(const char* name) const {
  const char* mask = GetMaskName();
  // The walk stops at the mask's '*' even when the name holds a '*' there too. Stepping over it
  // would make mask "*" fail on the name "*X".
  size_t i = 0;
  while (name[i] != '\0' && name[i] == mask[i] && mask[i] != '*') ++i;
  if (mask[i] == '*') return 1;
  // A name goes on matching after the mask's end only if a blank follows, so "ABC   " fits "ABC"
  // and "ABCD" does not. Text behind that blank is not looked at.
  return mask[i] == '\0' && (name[i] == '\0' || name[i] == ' ') ? 1 : 0;
}

// Finds the first difference and asks whether the other name has its '*' there. "ABC" against
// "AB*" differs at index 2, where the other holds '*', giving 1; "AB*" against "ABC*" meets 'C'
// there and gives 0.
int ResourceMask::TestSuperceded(const char* otherName) const {
  const char* mine = GetMaskName();
  size_t i = 0;
  while (mine[i] != '\0' && mine[i] == otherName[i]) ++i;
  if (mine[i] == otherName[i]) return 0;  // equal names
  return otherName[i] == '*' ? 1 : 0;
}

int ResourceMask::TestSuperceded(ResourceMask& other) const { return TestSuperceded(other.GetMaskName()); }

int ResourceMask::TestSuperceded(ResourceMaskQueue& masks) {
  // Only names decide: the definition types and the statistics flag of the two masks are not
  // compared. The mark is set here and not taken back when a later call finds no cover.
  for (size_t i = 0; i < masks.entries(); ++i) {
    ResourceMask* other = masks(i);
    if (other != this && TestSuperceded(*other)) {
      superceded_ = 1;
      return 1;
    }
  }
  return 0;
}

void ResourceMask::SubmitAndDrain(VXManagerResource* owner, SystemCommand* command) {
  // ChannelMask::Collect passes null for the cluster inquiry when the function level rules it out.
  if (command == nullptr) return;
  SystemCommandServer* server = owner->CommandServer;
  if (server == nullptr || !server->Submit(command, 1)) {
    delete command;  // refused: still ours
    return;
  }
  server->ProcessSysCommandMessages(1);
}

QueueMask::QueueMask(const char* name, int predefined, int permanentDynamic, int temporaryDynamic, int statistics)
    : statistics_(statistics) {
  CopyName(name_, sizeof name_ - 1, name);
  // Reads the stored copy, not the argument, so that length and generic flag describe the name
  // GetMaskName returns.
  describeName(name_);
  setDefinitionTypes(predefined, permanentDynamic, temporaryDynamic);
}

int QueueMask::TestApply(const MonitoredResource& resource) const {
  if (!TestApply(resource.ResourceName())) return 0;
  if (resource.ResourceSubtype() != kLocalQueue)
    return AdmitsPredefined() && AdmitsPermanentDynamic() && AdmitsTemporaryDynamic() ? 1 : 0;
  switch (resource.ResourceDeftype()) {
    case kPredefined:
      return AdmitsPredefined() ? 1 : 0;
    case kPermanentDynamic:
      return AdmitsPermanentDynamic() ? 1 : 0;
    case kTemporaryDynamic:
      return AdmitsTemporaryDynamic() ? 1 : 0;
    default:
      return 0;
  }
}

void QueueMask::Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) {
  if (IsSuperceded()) return;
  int timeout = owner->SamplingInterval;
  SubmitAndDrain(owner, new DisplayQueueCommand(this, &resources, owner, timeout));
  // Goes out after the display command was submitted and messages were processed, and also when
  // the server refused that command.
  if (statistics_) SubmitAndDrain(owner, new ResetQueueStatisticsCommand(this, &resources, owner, timeout));
}

ChannelMask::ChannelMask(const char* name) {
  CopyName(name_, sizeof name_ - 1, name);
  describeName(name_);
}

int ChannelMask::TestApply(const MonitoredResource& resource) const { return TestApply(resource.ResourceName()); }

void ChannelMask::Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) {
  if (IsSuperceded()) return;
  int timeout = owner->SamplingInterval;
  SystemCommand* definitions = new DisplayChannelCommand(this, &resources, owner, timeout);
  SystemCommand* status = new DisplayChannelStatusCommand(this, &resources, owner, timeout);
  SystemCommand* clusterQmgrs =
      (owner->GetFunctionLevel() & 1) ? new DisplayClusQmgrCommand(this, &resources, owner, timeout) : nullptr;
  if (definitions == nullptr || status == nullptr) {
    // Status replies only find channels the definition inquiry made: send neither alone.
    delete definitions;
    delete status;
    delete clusterQmgrs;
    return;
  }
  SubmitAndDrain(owner, definitions);
  SubmitAndDrain(owner, clusterQmgrs);
  SubmitAndDrain(owner, status);
}

// The vector holds plain pointers and does not delete them by itself.
ResourceMaskQueue::~ResourceMaskQueue() { clearAndDestroy(); }

void ResourceMaskQueue::TestSuperceded() {
  // A mask already marked still counts as a cover for others. With "*", "AB*" and "ABC", the last
  // two are marked and "*" stays active.
  for (size_t i = 0; i < entries(); ++i) (*this)(i)->TestSuperceded(*this);
}

void ResourceMaskQueue::Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) {
  for (size_t i = 0; i < entries(); ++i) (*this)(i)->Collect(resources, owner);
}

}  // namespace zvx
