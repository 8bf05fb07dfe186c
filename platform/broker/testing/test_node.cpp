// A test plug-in node ("zbnptest64.lil", and "zbnptest.lil" in 32 bits): defines the
// class "ComOrvTestNode" in the factory "TestNodeFactory", creates its terminals,
// reads the broker information, counts messages, and logs what it saw through
// cciLog (unit "testnode"): record sizes and offsets of its build, names, bit
// streams and exceptions. Attributes: "infoBuffer" (short, equal or longer: read
// the broker information again with buffers of that size), "logMessages=yes",
// "raise=yes" (raise a C++ exception for every message), "rethrow=no".
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "broker/cni.h"
#include "vx/vxc.h"

namespace {

// The return code is dropped: a line that cannot be logged does not disturb the node.
void logText(const std::string& text) {
  int32_t rc = 0;
  cciLog(&rc, CCI_LOG_INFORMATION, "testnode", __LINE__, "ComOrvTestNode", u"TestNode", 1, text.c_str(), nullptr);
}

// Stops at a zero unit or after max units, so text without a terminator is read no further than
// max. A unit outside ASCII becomes '?', and a surrogate pair therefore two of them.
std::string narrow(const CciChar* text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i] != 0; ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  return out;
}

// The state of one node instance. createContext allocates it and hands it out as an opaque
// CciContext pointer, the other callbacks cast it back, and deleteContext frees it.
struct Context {
  CciNode* node = nullptr;
  CciTerminal* out = nullptr;
  std::string label;
  bool logMessages = false, raise = false, rethrow = true;
  // Atomic so that evaluate calls that overlap each get a number of their own and none is lost
  // from the total.
  std::atomic<long> count{0};
};

// Reads the broker information twice: lengths, then names into buffers of the
// mode's size; logs each name as "name/terminated" or "name/open".
void readBrokerInfo(Context& c, const std::string& mode) {
  int32_t rc = 0;
  CNI_BROKER_INFO_ST info{};
  // The buffers are not set yet in this first call; it supplies the lengths from which their sizes
  // are worked out. The rc logged is the one of this call.
  cniGetBrokerInfo(&rc, c.node, &info);
  std::string text = "brokerInfo " + mode + " rc=" + std::to_string(rc) + " lengths=";
  CciChar buffers[4][300];
  for (int k = 0; k < 4; ++k) {
    int32_t length = info.names[k].nameLength;
    text += std::to_string(length) + (k < 3 ? "," : "");
    // For a length of 3 the size is 2 with "short", 3 with "equal" and 4 with any other mode.
    int32_t size = mode == "short" ? length - 1 : mode == "equal" ? length : length + 1;
    if (size < 0) size = 0;
    // A buffer has 300 units, so a size of at most 299 leaves at least one filler unit behind it
    // for the overrun check.
    if (size > 299) size = 299;
    // Filled with a marker so that a terminator found later was written by the call, and a unit
    // changed beyond the size shows.
    for (CciChar& u : buffers[k]) u = u'#';
    info.names[k].buffer = buffers[k];
    info.names[k].bufferLength = size;
  }
  cniGetBrokerInfo(&rc, c.node, &info);
  text += " names=";
  for (int k = 0; k < 4; ++k) {
    int32_t size = info.names[k].bufferLength;
    std::string name;
    for (int32_t i = 0; i < size && buffers[k][i] != 0; ++i) name += static_cast<char>(buffers[k][i]);
    // The copy above ends at a zero or at the size. Only the first counts as terminated: "QM1" in
    // 3 units is logged as "QM1/open", with a zero in a fourth unit as "QM1/terminated".
    bool terminated = static_cast<int32_t>(name.size()) < size && buffers[k][name.size()] == 0;
    // What lies after the buffer must be untouched.
    bool intact = buffers[k][size] == u'#';
    text += name + (terminated ? "/terminated" : "/open") + (intact ? "" : "/overrun") + (k < 3 ? "," : "");
  }
  logText(text);
}

// Runs once for each node instance: makes both terminals, logs whether each was given, and reads
// the broker information with buffers one unit longer than the names. Only the output terminal is
// kept, since evaluate propagates to it.
CciContext* createContext(CciFactory*, const CciChar* nodeName, CciNode* node) {
  auto* c = new Context;
  c->node = node;
  c->label = narrow(nodeName, 256);
  int32_t rc = 0;
  CciTerminal* in = cniCreateInputTerminal(&rc, node, u"in");
  logText("node " + c->label + " input terminal " + (in ? "made" : "refused") + " rc=" + std::to_string(rc));
  c->out = cniCreateOutputTerminal(&rc, node, u"out");
  logText("node " + c->label + " output terminal " + (c->out ? "made" : "refused") + " rc=" + std::to_string(rc));
  readBrokerInfo(*c, "longer");
  return reinterpret_cast<CciContext*>(c);
}

void deleteContext(CciContext* context) {
  auto* c = reinterpret_cast<Context*>(context);
  // The total has to be logged before the delete, as label and count go with the context.
  logText("node " + c->label + " seen " + std::to_string(c->count.load()) + " messages");
  delete c;
}

// The position here is the index getAttributeName is asked for, and its bound of 4 must change
// with this list.
const char* kNames[] = {"infoBuffer", "logMessages", "raise", "rethrow"};

// Returns 1 for an index outside 0 to 3 or a null buffer. A name that fills the buffer gets no
// terminator: "raise" in 5 units is stored without one, in 6 units with it.
int32_t getAttributeName(CciContext*, int32_t index, CciChar* buffer, int32_t size) {
  if (index < 0 || index >= 4 || buffer == nullptr) return 1;
  int32_t i = 0;
  for (; kNames[index][i] != 0 && i < size; ++i) buffer[i] = static_cast<CciChar>(kNames[index][i]);
  if (i < size) buffer[i] = 0;
  return 0;
}

// The attribute is logged before it is judged, so an unknown name, answered with 1, shows in the
// log too. "infoBuffer" stores nothing but reads the broker information at once, with the value as
// its mode. "rethrow" stays on for every value but "no", while the other two switches need exactly
// "yes".
int32_t setAttribute(CciContext* context, const CciChar* name, const CciChar* value) {
  auto* c = reinterpret_cast<Context*>(context);
  std::string n = narrow(name, 256), v = narrow(value, 4096);
  logText("node " + c->label + " attribute " + n + "=" + v);
  if (n == "infoBuffer") readBrokerInfo(*c, v);
  else if (n == "logMessages") c->logMessages = v == "yes";
  else if (n == "raise") c->raise = v == "yes";
  else if (n == "rethrow") c->rethrow = v != "no";
  else return 1;
  return 0;
}

// Answers an empty text whatever the name; only a buffer without room for the terminator is
// refused.
int32_t getAttribute(CciContext*, const CciChar*, CciChar* buffer, int32_t size) {
  if (buffer == nullptr || size < 1) return 1;
  buffer[0] = 0;
  return 0;
}

// Counts the message, logs it if asked, then either raises or propagates it. After a propagation
// that ended in an exception it logs the exception record and, unless told not to, throws it on.
void evaluate(CciContext* context, CciDestinationList* destinations, CciExceptionList* exceptions,
              CciMessage* message) {
  auto* c = reinterpret_cast<Context*>(context);
  long n = ++c->count;
  int32_t rc = 0;
  if (c->logMessages) {
    int32_t size = cniBufferSize(&rc, message);
    std::string text = "message " + std::to_string(n) + " size=" + std::to_string(size);
    // A size of 0 is taken as no bit stream yet, so one is written and measured again before the
    // pointer is fetched.
    if (size == 0) {
      cniWriteBuffer(&rc, message);
      size = cniBufferSize(&rc, message);
      text += " written=" + std::to_string(size);
    }
    const CciByte* bytes = cniBufferPointer(&rc, message);
    text += bytes == nullptr ? " pointer=null" : " pointer=set";
    if (bytes != nullptr && size >= 4) text += " id=" + std::string(reinterpret_cast<const char*>(bytes), 4);
    // What follows the VXMD structure is logged as data; a message of exactly that size gives an
    // empty one.
    if (bytes != nullptr && size >= static_cast<int32_t>(sizeof(VXMD)))
      text += " data=" + std::string(reinterpret_cast<const char*>(bytes) + sizeof(VXMD), size - sizeof(VXMD));
    logText(text);
  }
  // Thrown ahead of the propagation, so nothing reaches the output terminal, though the message is
  // already counted and logged.
  if (c->raise) throw std::runtime_error("test node " + c->label + " raised");
  int32_t result = cniPropagate(&rc, c->out, destinations, exceptions, message);
  if (result != CCI_EXCEPTION) return;
  CCI_EXCEPTION_ST record{};
  cciGetLastExceptionData(&rc, &record);
  // Copies a pointer out of the record at a byte offset; memcpy does this without regard to
  // alignment or the field's declared type.
  auto at = [&](size_t offset) {
    const char* text = nullptr;
    std::memcpy(&text, reinterpret_cast<const char*>(&record) + offset, sizeof text);
    return std::string(text != nullptr ? text : "(null)");
  };
  // Read by the offsets of this build, not by the field names.
  const bool wide = sizeof(void*) == 8;
  logText("exception propagate=" + std::to_string(result) + " record=" + std::to_string(sizeof record) + " file@" +
          std::to_string(wide ? 1040 : 528) + "=" + at(wide ? 1040 : 528) + " function@" +
          std::to_string(wide ? 1056 : 536) + "=" + at(wide ? 1056 : 536) + " text@" +
          std::to_string(wide ? 1064 : 540) + "=" + at(wide ? 1064 : 540));
  // With "rethrow=no" the exception ends here and evaluate returns as if the message had gone
  // through.
  if (c->rethrow) cciRethrowLastException(&rc);
}

// The slots start empty and are filled by the factory function. A 64-bit build has one more member
// before them, hence the extra zero.
CNI_VFT table = {0, {'N', 'V', 'F', 'T'}, CNI_VFT_VERSION_3,
#if UINTPTR_MAX > 0xFFFFFFFFu
                 0,
#endif
                 {}};

}  // namespace

// The entry point, exported under its plain C name. It fills the table before the class is defined
// with it, logs the structure sizes of this build, and returns null only when the factory is
// refused; a refused class is just logged.
extern "C" __attribute__((visibility("default"))) CciFactory* qfnGetMessageflowNodeFactory() {
  table.slots[0] = reinterpret_cast<void*>(&createContext);
  table.slots[1] = reinterpret_cast<void*>(&deleteContext);
  table.slots[2] = reinterpret_cast<void*>(&getAttributeName);
  table.slots[3] = reinterpret_cast<void*>(&setAttribute);
  table.slots[4] = reinterpret_cast<void*>(&getAttribute);
  table.slots[5] = reinterpret_cast<void*>(&evaluate);
  logText("table=" + std::to_string(sizeof(CNI_VFT)) + " info=" + std::to_string(sizeof(CNI_BROKER_INFO_ST)) +
          " names@" + std::to_string(offsetof(CNI_BROKER_INFO_ST, names)) + " exception=" +
          std::to_string(sizeof(CCI_EXCEPTION_ST)));
  int32_t rc = 0;
  CciFactory* factory = cniCreateNodeFactory(&rc, u"TestNodeFactory");
  if (factory == nullptr) {
    logText("factory refused rc=" + std::to_string(rc));
    return nullptr;
  }
  cniDefineNodeClass(&rc, factory, u"ComOrvTestNode", &table);
  if (rc != 0) logText("class refused rc=" + std::to_string(rc));
  return factory;
}
