/*
 * Compares model resources by key and subtype and finds them in a sorted list. Find's binary
 * search works only while the list keeps the strcmp order of ResourceName(). ApplySample stores a
 * sample and marks the resource with the owner's current cycle, or 0 without an owner.
 */
#include "zvx/model/monitored_resource.h"

#include <cstring>

#include "zvx/model/vx_manager_resource.h"

namespace zvx {

MonitoredResource::MonitoredResource(VXManagerResource* owner) : owner_(owner) {}

MonitoredResource::~MonitoredResource() = default;

// Not symmetric: a subtype of 0 on the left matches any, so a probe of subtype 0 equals a resource
// of subtype 7, but not the other way round.
bool MonitoredResource::operator==(const MonitoredResource& other) const {
  if (std::strcmp(ResourceName(), other.ResourceName()) != 0) return false;
  return ResourceSubtype() == 0 || ResourceSubtype() == other.ResourceSubtype();
}

bool MonitoredResource::operator<(const MonitoredResource& other) const {
  int byKey = std::strcmp(ResourceName(), other.ResourceName());
  if (byKey != 0 || ResourceSubtype() == 0) return byKey < 0;
  return ResourceSubtype() < other.ResourceSubtype();
}

void MonitoredResource::ApplySample(Sample& sample) {
  lastSample_ << sample;
  cycleStamp_ = owner_ != nullptr ? owner_->CycleCounter : 0;
}

MonitoredResourceQueue::~MonitoredResourceQueue() { clearAndDestroy(); }

MonitoredResource* MonitoredResourceQueue::Find(const char* name, int len, int subtype) const {
  // Keys are in strcmp order, so the keys that can match (those whose first
  // len characters equal name's) form one run: found by a binary search, then
  // tested in list order.
  auto prefixOrder = [&](const char* key) {
    return len != 0 ? std::strncmp(key, name, static_cast<size_t>(len)) : std::strcmp(key, name);
  };
  size_t lower = 0;
  size_t upper = entries();
  while (lower < upper) {
    const size_t middle = lower + (upper - lower) / 2;
    if (prefixOrder((*this)(middle)->ResourceName()) < 0)
      lower = middle + 1;
    else
      upper = middle;
  }
  for (size_t i = lower; i < entries(); ++i) {
    MonitoredResource* resource = (*this)(i);
    const char* key = resource->ResourceName();
    if (prefixOrder(key) != 0) break;
    // A key shorter than len must equal the whole name; with len 20, a key of 5 characters matches
    // a name that also ends after 5.
    bool nameMatches = (len != 0 && std::strlen(key) >= static_cast<unsigned>(len))
                           ? std::memcmp(key, name, static_cast<size_t>(len)) == 0
                           : std::strcmp(key, name) == 0;
    if (nameMatches && (subtype == 0 || subtype == resource->ResourceSubtype())) return resource;
  }
  return nullptr;
}

}  // namespace zvx
