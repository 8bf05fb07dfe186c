/*
 * Builds both forms of the node name once, in the constructor, starting with the suffix because
 * its length decides how much of the broker name fits.
 */
#include "zbn/broker/subnode.h"

#include <cstring>
#include <string>

#include "zbn/runtime/periodic_collector.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

ZBN_Subnode::ZBN_Subnode(const char* name, const char* agentId, ZBN_Collector* collector) : collector_(collector) {
  std::string suffix = ":";
  suffix += agentId != nullptr ? agentId : "";
  suffix += ":";
  if (collector != nullptr && collector->getNodeType() != nullptr) suffix += collector->getNodeType();
  // A suffix over 32 bytes is cut too, which keeps the subtraction for room from going below zero.
  if (suffix.size() > static_cast<size_t>(kNameLength))
    suffix.resize(ZBN_UTF8CutLength(suffix.data(), suffix.size(), kNameLength));
  std::string broker = name != nullptr ? name : "";
  // A suffix of 8 bytes leaves 24 for the broker.
  const size_t room = static_cast<size_t>(kNameLength) - suffix.size();
  // The broker part (UTF-8) is cut where a character ends: the name never
  // ends in part of one.
  broker.resize(ZBN_UTF8CutLength(broker.data(), broker.size(), room));
  for (char& c : broker) {
    if (c == ' ') c = '_';
  }
  const std::string node = broker + suffix;
  std::memcpy(nodeName_, node.c_str(), node.size() + 1);
  std::memset(paddedNodeName_, ' ', kPaddedLength);
  std::memcpy(paddedNodeName_, node.data(), node.size());
  paddedNodeName_[kPaddedLength] = '\0';
}

}  // namespace zbn
