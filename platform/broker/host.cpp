/*
 * Keeps the process-wide table of factories and node classes that plug-ins register, and drives
 * plug-in nodes through the function table of their class. One mutex guards the registrations and
 * the group's switches are stored beside them, as they can refuse a factory or a class. A class
 * needs a factory made earlier by createFactory; a PluginNode is then built on the class, given
 * its context by create, and only after that configured and run. Messages build their bit stream
 * when first asked, within the limit that a node's switches set.
 */
#include "broker/host.h"

#include <cstring>
#include <map>
#include <mutex>

namespace broker {
namespace {

// Exact, case-sensitive match: "YES" or an empty value counts as off.
bool yes(const std::string& value) { return value == "yes" || value == "1" || value == "true"; }

struct Classes {
  std::mutex mutex;
  std::vector<std::unique_ptr<CciFactoryS>> factories;
  // std::less<> lets findNodeClass search with a string_view without building a string.
  std::map<std::string, NodeClass, std::less<>> classes;
  Switches group;
};
Classes& classes() {
  static Classes c;
  return c;
}

}  // namespace

bool isSwitch(std::string_view name) { return name.substr(0, kSwitchPrefix.size()) == kSwitchPrefix; }

// Attributes without the prefix are passed over. Switches set before a malformed one keep their
// new values when this returns false.
bool Switches::apply(const Attributes& attributes, std::string* error) {
  for (const auto& [name, value] : attributes) {
    if (!isSwitch(name)) continue;
    std::string_view which = std::string_view(name).substr(kSwitchPrefix.size());
    if (which == "refuseFactory") refuseFactory = yes(value);
    else if (which == "refuseClass") refuseClass = yes(value);
    else if (which == "refuseInputTerminal") refuseInput = yes(value);
    else if (which == "refuseOutputTerminal") refuseOutput = yes(value);
    else if (which == "unwrittenBitstream") unwritten = yes(value);
    else if (which == "stopCheck") stopCheck = yes(value);
    else if (which == "shortBitstream") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      // The empty test is needed because strtol leaves end at the terminator for "" too. "12x"
      // stops at x and is refused, and an overflowing number is clamped to the largest long and
      // fails the range.
      if (value.empty() || *end != '\0' || n < 0 || n >= static_cast<long>(sizeof(VXMD))) {
        if (error) *error = "test.shortBitstream must be 0 to 363";
        return false;
      }
      shortLength = static_cast<int32_t>(n);
    } else {
      if (error) *error = "unknown test switch " + name;
      return false;
    }
  }
  return true;
}

void setGroupSwitches(const Switches& switches) {
  std::lock_guard<std::mutex> lock(classes().mutex);
  classes().group = switches;
}

const Switches& groupSwitches() { return classes().group; }

// The pointer leads into the map: it stays valid while other classes are added, and defining the
// same name again overwrites the entry it points to. Only resetNodeClasses ends it.
const NodeClass* findNodeClass(std::string_view name) {
  std::lock_guard<std::mutex> lock(classes().mutex);
  auto it = classes().classes.find(name);
  return it == classes().classes.end() ? nullptr : &it->second;
}

// PluginNode holds a reference to its NodeClass and reads it in its destructor, so every such node
// must be gone before this call.
void resetNodeClasses() {
  std::lock_guard<std::mutex> lock(classes().mutex);
  classes().classes.clear();
  classes().factories.clear();
}

// Called by cniCreateNodeFactory and cniDefineNodeClass.
CciFactoryS* createFactory(std::string name) {
  std::lock_guard<std::mutex> lock(classes().mutex);
  if (classes().group.refuseFactory) return nullptr;
  // Held by unique_ptr, so the handle given out stays valid when the vector grows.
  classes().factories.push_back(std::make_unique<CciFactoryS>());
  classes().factories.back()->name = std::move(name);
  return classes().factories.back().get();
}

bool defineClass(CciFactoryS* factory, std::string name, const CNI_VFT* table) {
  std::lock_guard<std::mutex> lock(classes().mutex);
  if (classes().group.refuseClass) return false;
  bool known = false;
  // The handle is compared by address and not dereferenced, so null or an unknown pointer is
  // simply refused.
  for (const auto& f : classes().factories) known = known || f.get() == factory;
  if (!known) return false;
  // Only the pointer to the table is kept: the table must outlive the class and its nodes.
  NodeClass c{factory, name, table};
  classes().classes[name] = c;
  return true;
}

// ---- Plug-in nodes -------------------------------------------------------------------

PluginNode::PluginNode(const NodeClass& nodeClass, std::string nodeLabel, BrokerNames brokerNames,
                       const Switches& nodeSwitches)
    : class_(nodeClass) {
  label = std::move(nodeLabel);
  names = std::move(brokerNames);
  switches = nodeSwitches;
}

PluginNode::~PluginNode() {
  // slots counts from 0, the slot numbers in the header from 1: slots[1] is slot 2.
  auto remove = reinterpret_cast<CniDeleteContext>(class_.table->slots[1]);
  if (context_ == nullptr || remove == nullptr) return;
  // An exception that left a destructor would end the process, so it is logged here instead.
  try {
    remove(context_);
  } catch (...) {
    FlowException e = currentException();
    writeLog(CCI_LOG_ERROR, "Morvenex", __LINE__, "PluginNode::~PluginNode", "qfnbroker", 0,
             "node " + label + ": deleting its context raised: " + e.text);
  }
}

bool PluginNode::create(std::string* error) {
  auto make = reinterpret_cast<CniCreateContext>(class_.table->slots[0]);
  if (make == nullptr) {
    *error = "class " + class_.name + " has no create slot";
    return false;
  }
  std::u16string name = toUtf16(label);
  try {
    context_ = make(class_.factory, name.c_str(), this);
  } catch (...) {
    *error = "creating node " + label + " raised: " + currentException().text;
    return false;
  }
  if (context_ == nullptr) *error = "class " + class_.name + " gave no context for node " + label;
  return context_ != nullptr;
}

void PluginNode::configure(const Attributes& attributes) {
  auto set = reinterpret_cast<CniSetAttribute>(class_.table->slots[3]);
  auto getName = reinterpret_cast<CniGetAttributeName>(class_.table->slots[2]);
  auto get = reinterpret_cast<CniGetAttribute>(class_.table->slots[4]);
  try {
    if (set != nullptr) {
      set(context_, u"label", toUtf16(label).c_str());
      // The class name and the switches are meant for the host and are withheld from the plug-in.
      for (const auto& [name, value] : attributes)
        if (name != "class" && !isSwitch(name)) set(context_, toUtf16(name).c_str(), toUtf16(value).c_str());
    }
    if (getName == nullptr) return;
    constexpr int32_t kUnits = 256;
    // Bounded: a plug-in that never returns non-zero does not hold the group.
    for (int32_t index = 0; index < 1024; ++index) {
      // One unit more than the plug-in is told of, all zero, so a name that fills all 256 units
      // still ends in NUL.
      CciChar name[kUnits + 1] = {};
      if (getName(context_, index, name, kUnits) != 0) break;
      CciChar value[kUnits + 1] = {};
      // Without a get slot the value stays empty and rc is -1. The calls are made even when detail
      // logging is off; only the entry is left out.
      int32_t rc = get == nullptr ? -1 : get(context_, name, value, kUnits);
      if (detailLogging())
        writeLog(CCI_LOG_DETAIL, "Morvenex", __LINE__, "PluginNode::configure", "qfnbroker", 0,
               "node " + label + " attribute " + std::to_string(index) + " " + toUtf8(fromCci(name, kUnits)) + "=" +
                   toUtf8(fromCci(value, kUnits)) + " rc=" + std::to_string(rc));
    }
  } catch (...) {
    // An exception ends the remaining attribute calls but not the node, and the caller is not
    // told.
    writeLog(CCI_LOG_ERROR, "Morvenex", __LINE__, "PluginNode::configure", "qfnbroker", 0,
             "node " + label + ": an attribute call raised: " + currentException().text);
  }
}

void PluginNode::evaluate(CciMessageS& message) {
  auto run = reinterpret_cast<CniEvaluate>(class_.table->slots[5]);
  // A class without this slot ends the message's path here, with no error. What run raises passes
  // to the caller.
  if (run == nullptr) return;
  message.applySwitches(switches);
  run(context_, &destinations_, &exceptions_, &message);
}

}  // namespace broker

// ---- Messages and nodes ---------------------------------------------------------------

const std::vector<uint8_t>& CciMessageS::bitstream() {
  if (!built_) {
    const auto* md_bytes = reinterpret_cast<const uint8_t*>(&md);
    bitstream_.assign(md_bytes, md_bytes + sizeof md);
    bitstream_.insert(bitstream_.end(), data.begin(), data.end());
    // With a limit of 100 the stream is the first 100 bytes of the descriptor and no data, since a
    // switch's limit is always below the descriptor's size.
    if (bitstream_.size() > limit_) bitstream_.resize(limit_);
    built_ = true;
  }
  return bitstream_;
}

// Switches only add to the message's state: a node without them leaves in force what an earlier
// node set. Clearing built_ makes bitstream build again under the new limit.
void CciMessageS::applySwitches(const broker::Switches& s) {
  if (s.unwritten) {
    written = false;
    built_ = false;
  }
  if (s.shortLength >= 0) {
    limit_ = static_cast<size_t>(s.shortLength);
    built_ = false;
  }
}

// Direction is part of the key, so an input and an output terminal may share a name.
CciTerminalS* CciNodeS::findTerminal(std::string_view name, bool output) const {
  for (const auto& t : terminals)
    if (t->name == name && t->output == output) return t.get();
  return nullptr;
}

CciTerminalS* CciNodeS::addTerminal(std::string_view name, bool output) {
  if (CciTerminalS* t = findTerminal(name, output)) return t;
  terminals.push_back(std::make_unique<CciTerminalS>());
  terminals.back()->owner = this;
  terminals.back()->name = name;
  terminals.back()->output = output;
  return terminals.back().get();
}
