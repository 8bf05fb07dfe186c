// The host side of the plug-in interface, inside libqrvdfplg.so: the broker's
// objects behind the opaque handles of cni.h (factories, nodes, terminals,
// messages), the exception that travels through a flow, the thread's last
// exception, the test switches and the broker log. The flow runner builds flows
// from these; plug-ins see them only through cni.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "broker/cni.h"
#include "vx/vxc.h"

namespace broker {

// Attributes of a deployment object: ordered name and value pairs.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// UTF-8 and UTF-16 (invalid sequences become U+FFFD).
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// The NUL-terminated UTF-16 text at text, at most maxUnits units; empty for null.
std::u16string fromCci(const CciChar* text, size_t maxUnits = 65536);

// An exception raised in a flow: by a throw node, by the rethrow of a plug-in, or
// made from any other C++ exception that reached a propagation.
struct FlowException {
  int32_t number = 0;
  std::string file, function, text;
};
class FlowError : public std::exception {
 public:
  explicit FlowError(FlowException e) : e_(std::move(e)) {}
  const FlowException& data() const { return e_; }
  const char* what() const noexcept override { return e_.text.c_str(); }

 private:
  FlowException e_;
};

// Test switches: group or node attributes under the reserved prefix "test.".
inline constexpr std::string_view kSwitchPrefix = "test.";
struct Switches {
  bool refuseFactory = false;   // test.refuseFactory=yes
  bool refuseClass = false;     // test.refuseClass=yes
  bool refuseInput = false;     // test.refuseInputTerminal=yes
  bool refuseOutput = false;    // test.refuseOutputTerminal=yes
  bool unwritten = false;       // test.unwrittenBitstream=yes: size 0 until cniWriteBuffer
  int32_t shortLength = -1;     // test.shortBitstream=N (0..363): the bit stream cut to N bytes
  bool stopCheck = false;       // test.stopCheck=yes: the group's check run stops itself (SIGSTOP)

  // Takes the switches among the attributes; false with *error for a malformed one.
  bool apply(const Attributes& attributes, std::string* error);
};
bool isSwitch(std::string_view name);

// The names a node reports through cniGetBrokerInfo.
struct BrokerNames {
  std::string broker, group, flow, queueManager;
};

// The broker log: one line per entry, fields separated by '|': time, process,
// thread, type, unit, line, function, message source, number, text, inserts.
// Control characters and '|' inside a field become '?'; each field is cut at 1024
// bytes and at most 32 inserts are written.
std::string formatLogEntry(int32_t type, std::string_view unit, int32_t line, std::string_view function,
                           std::string_view source, int32_t number, std::string_view text,
                           const std::vector<std::string>& inserts);
void writeLog(int32_t type, std::string_view unit, int32_t line, std::string_view function, std::string_view source,
              int32_t number, std::string_view text, const std::vector<std::string>& inserts = {});
// Whether entries of type CCI_LOG_DETAIL from the host are written (off by default).
void setDetailLogging(bool on);
bool detailLogging();
// Replaces where entries go (standard error by default); null restores the default.
void setLogSink(std::function<void(const std::string& entry)> sink);

}  // namespace broker

// ---- The objects behind the handles --------------------------------------------------

struct CciFactoryS {
  std::string name;
};

struct CciTerminalS {
  CciNodeS* owner = nullptr;
  std::string name;
  bool output = false;
  CciNodeS* target = nullptr;  // where an output terminal leads; null propagates to nothing
};

// A message: its descriptor and data; the bit stream is made on demand.
struct CciMessageS {
  VXMD md{};
  std::vector<uint8_t> data;

  // The bit stream as cniBufferPointer shows it (descriptor, then data), cut to the
  // limit of a short-bit-stream switch.
  const std::vector<uint8_t>& bitstream();
  bool written = true;  // false: cniBufferSize gives 0 until cniWriteBuffer
  void applySwitches(const broker::Switches& switches);

 private:
  std::vector<uint8_t> bitstream_;
  bool built_ = false;
  size_t limit_ = SIZE_MAX;
};

struct CciDestinationListS {};
struct CciExceptionListS {};

// A node of a flow. Built-in kinds evaluate in C++; plug-in nodes through slot 6.
struct CciNodeS {
  virtual ~CciNodeS() = default;
  // Processes one message; raises FlowError (or any exception) to fail it.
  virtual void evaluate(CciMessageS& message) = 0;

  std::string label;
  broker::BrokerNames names;
  broker::Switches switches;
  std::vector<std::unique_ptr<CciTerminalS>> terminals;

  // The terminal of that name and direction, made on first use.
  CciTerminalS* addTerminal(std::string_view name, bool output);
  CciTerminalS* findTerminal(std::string_view name, bool output) const;
};

namespace broker {

// Runs the rest of the flow from terminal: 0, or 64 with the exception recorded as
// the thread's last exception. Every exception of the nodes further down ends here.
int32_t propagate(CciTerminalS* terminal, CciMessageS& message);
// The thread's last exception, or null; cleared when a message is finished.
const FlowException* lastException();
void setLastException(FlowException e);
void clearLastException();
// Makes a FlowException from whatever was thrown (call inside a catch block).
FlowException currentException();

// The node classes that plug-ins defined in this process.
struct NodeClass {
  CciFactoryS* factory = nullptr;
  std::string name;
  const CNI_VFT* table = nullptr;
};
// Switches of the group that loads plug-ins (factory and class refusals).
void setGroupSwitches(const Switches& switches);
const Switches& groupSwitches();
const NodeClass* findNodeClass(std::string_view name);
// What cniCreateNodeFactory and cniDefineNodeClass do; null or false when refused.
CciFactoryS* createFactory(std::string name);
bool defineClass(CciFactoryS* factory, std::string name, const CNI_VFT* table);
// Forgets every factory and class (for tests that load plug-ins more than once).
void resetNodeClasses();

// A node of a class defined by a plug-in.
class PluginNode : public CciNodeS {
 public:
  PluginNode(const NodeClass& nodeClass, std::string label, BrokerNames names, const Switches& switches);
  ~PluginNode() override;  // slot 2

  // Slot 1; false when the plug-in gave no context or raised.
  bool create(std::string* error);
  // Slot 4 with "label" first, then each attribute in order; slot 3 from index 0
  // until it returns non-zero and slot 5 for each name (detail entries).
  void configure(const Attributes& attributes);
  void evaluate(CciMessageS& message) override;  // slot 6

 private:
  const NodeClass& class_;
  CciContext* context_ = nullptr;
  CciDestinationListS destinations_;
  CciExceptionListS exceptions_;
};

}  // namespace broker
