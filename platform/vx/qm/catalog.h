// What the command server reports for each kind of object: the attributes of a reply
// in order, each with its script keyword, value type, length and default. One table
// serves the PCF replies, the script commands and the text of a display.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vx/vxc.h"

namespace vx::qm {

enum class AttrKind : uint8_t { Int, String, StringList, IntList };

struct AttrSpec {
  VXLONG id;
  const char* keyword;  // script keyword, nullptr when not settable by name
  AttrKind kind;
  uint16_t length;      // strings: the field length
  VXLONG defaultValue;  // integers (an integer list: one value)
  const char* defaultText;
};

// The reply layouts.
enum class Layout {
  QMgr,
  QLocal,
  QModel,
  QAlias,
  QRemote,
  QCluster,  // a queue as the cluster advertises it (cluster information)
  Channel,
  ClusterQMgr,
  ChannelStatus,
  QueueStatus,
  HandleStatus,
  Namelist,
  Process,
  Listener,
  ListenerStatus,
  Service,
  AuthInfo,
  Connection,
  ConnectionHandle,
  QMgrStatus,
};

std::span<const AttrSpec> attributesOf(Layout layout);
const AttrSpec* findAttribute(Layout layout, VXLONG id);
const AttrSpec* findKeyword(Layout layout, const std::string& keyword);

// Enumeration words of the script language; the value may depend on the attribute.
bool enumerationValue(const std::string& word, VXLONG attribute, VXLONG& value);

// Attributes that hold secrets: set, never reported.
bool isSecret(VXLONG id);

}  // namespace vx::qm
