// The broker's deployment: execution groups, their message flows and the flows'
// nodes, as a text file of lines:
//
//   # a comment
//   group EG1                      an object: kind, label, optional uuid
//     bits=64                      its attributes, in order (leading blanks ignored)
//   flow F1 2c4f...-...
//     state=started
//     additionalInstances=1
//   node IN
//     class=ComOrvVXInputNode
//     queueName=IN.Q
//
// A flow belongs to the group before it, a node to the flow before it. The host acts
// on group "bits" (32 or 64), flow "state" ("started", "stopped") and
// "additionalInstances" (0 to 63), node "class" and the kinds' own attributes; every
// other attribute is kept as written. qfnbroker's statistics publications read the
// flows' "Stats*" settings and the groups' intervals (admin/statistics.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/host.h"

namespace broker {

struct DeployObject {
  std::string kind, label, uuid;
  Attributes attributes;
  int line = 0;  // where it starts in the text

  // The first value of that name, or fallback.
  std::string value(std::string_view name, std::string_view fallback = "") const;
  bool operator==(const DeployObject& other) const {
    return kind == other.kind && label == other.label && uuid == other.uuid && attributes == other.attributes;
  }
};
struct DeployFlow : DeployObject {
  std::vector<DeployObject> nodes;
  int instances() const;  // additionalInstances + 1
  bool started() const;
  bool operator==(const DeployFlow& other) const {
    return DeployObject::operator==(other) && nodes == other.nodes;
  }
};
struct DeployGroup : DeployObject {
  std::vector<DeployFlow> flows;
  int bits() const;
  const DeployFlow* findFlow(std::string_view label) const;
};
struct Deployment {
  std::vector<DeployGroup> groups;
  const DeployGroup* findGroup(std::string_view label) const;
};

// Limits of the reader.
inline constexpr size_t kMaxDeploymentBytes = 4 << 20;
inline constexpr size_t kMaxLineBytes = 8192;
inline constexpr size_t kMaxLabelBytes = 255;
inline constexpr size_t kMaxValueBytes = 4096;
inline constexpr size_t kMaxGroups = 64;
inline constexpr size_t kMaxFlows = 256;     // per group
inline constexpr size_t kMaxNodes = 256;     // per flow
inline constexpr size_t kMaxAttributes = 256;  // per object
inline constexpr int kMaxAdditionalInstances = 63;

// Reads a deployment; objects without a uuid get a new one. nullopt with *error
// ("line N: ...") when the text is refused.
std::optional<Deployment> readDeployment(std::string_view text, std::string* error);
// The text of a deployment, as readDeployment reads it back.
std::string writeDeployment(const Deployment& deployment);
// A new random uuid (8-4-4-4-12 hexadecimal digits).
std::string newUuid();

}  // namespace broker
