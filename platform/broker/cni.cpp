// The functions of cni.h over the host's objects (host.h).
#include "broker/cni.h"

#include <cstdarg>
#include <cstring>
#include <optional>
#include <typeinfo>

#include "broker/host.h"

namespace broker {
namespace {

// The last exception of each flow thread; its texts are what cciGetLastExceptionData
// hands out, so they live until the message is finished.
thread_local std::optional<FlowException> last;

// The return code is optional for callers; a null pointer is skipped.
void setRc(int32_t* rc, int32_t value) {
  if (rc != nullptr) *rc = value;
}

}  // namespace

// The pointer refers to the calling thread's own slot and ends with the next set or clear on that
// thread.
const FlowException* lastException() { return last ? &*last : nullptr; }
void setLastException(FlowException e) { last = std::move(e); }
void clearLastException() { last.reset(); }

// Must be called from inside a catch block: it rethrows the exception being handled to find its
// type, and without one the bare throw ends the process. A FlowError keeps its own data; others
// get number 0 and, where known, the type name.
FlowException currentException() {
  try {
    throw;
  } catch (const FlowError& e) {
    return e.data();
  } catch (const std::exception& e) {
    return FlowException{0, "", typeid(e).name(), e.what()};
  } catch (...) {
    return FlowException{0, "", "", "an exception of unknown type"};
  }
}

// A terminal that is null, not an output or not connected counts as success, so a flow may simply
// end there. Exceptions from further down stop here and become a return code plus the thread's
// last exception; a success leaves an earlier one in place.
int32_t propagate(CciTerminalS* terminal, CciMessageS& message) {
  if (terminal == nullptr || !terminal->output || terminal->target == nullptr) return CCI_SUCCESS;
  try {
    terminal->target->evaluate(message);
    return CCI_SUCCESS;
  } catch (...) {
    last = currentException();
    return CCI_EXCEPTION;
  }
}

}  // namespace broker

using broker::fromCci;
using broker::toUtf8;

extern "C" {

CciFactory* cniCreateNodeFactory(int32_t* rc, const CciChar* factoryName) {
  if (factoryName == nullptr) {
    broker::setRc(rc, CCI_INV_DATA);
    return nullptr;
  }
  CciFactoryS* f = broker::createFactory(toUtf8(fromCci(factoryName, 256)));
  broker::setRc(rc, f != nullptr ? CCI_SUCCESS : CCI_FAILURE);
  return f;
}

void cniDefineNodeClass(int32_t* rc, CciFactory* factory, const CciChar* className, CNI_VFT* table) {
  if (factory == nullptr || className == nullptr || table == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return;
  }
  // Compares exactly four bytes because structId has no room for a terminator.
  if (std::memcmp(table->structId, CNI_VFT_ID, 4) != 0 || table->version != CNI_VFT_VERSION_3) {
    broker::setRc(rc, CCI_INV_DATA);
    return;
  }
  bool ok = broker::defineClass(factory, toUtf8(fromCci(className, 256)), table);
  broker::setRc(rc, ok ? CCI_SUCCESS : CCI_FAILURE);
}

namespace {

CciTerminal* createTerminal(int32_t* rc, CciNode* node, const CciChar* name, bool output) {
  if (node == nullptr || name == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return nullptr;
  }
  const broker::Switches& g = broker::groupSwitches();
  // Either the node's own switch or the group's is enough to refuse, and only the switch of the
  // requested direction counts.
  bool refused = output ? node->switches.refuseOutput || g.refuseOutput : node->switches.refuseInput || g.refuseInput;
  if (refused) {
    broker::setRc(rc, CCI_FAILURE);
    return nullptr;
  }
  broker::setRc(rc, CCI_SUCCESS);
  return node->addTerminal(toUtf8(fromCci(name, 256)), output);
}

}  // namespace

CciTerminal* cniCreateInputTerminal(int32_t* rc, CciNode* node, const CciChar* name) {
  return createTerminal(rc, node, name, false);
}

CciTerminal* cniCreateOutputTerminal(int32_t* rc, CciNode* node, const CciChar* name) {
  return createTerminal(rc, node, name, true);
}

void cniGetBrokerInfo(int32_t* rc, CciNode* node, CNI_BROKER_INFO_ST* info) {
  if (node == nullptr || info == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return;
  }
  // The order must match the entries of the record: broker, group, flow, queue manager.
  const std::string* texts[4] = {&node->names.broker, &node->names.group, &node->names.flow,
                                 &node->names.queueManager};
  for (int k = 0; k < 4; ++k) {
    CNI_BROKER_NAME& entry = info->names[k];
    std::u16string name = broker::toUtf16(*texts[k]);
    // Set before the buffer is looked at, so a first call with null buffers gives the sizes for a
    // second one. It is the full length even when the copy is cut.
    entry.nameLength = static_cast<int32_t>(name.size());
    if (entry.buffer == nullptr || entry.bufferLength <= 0) continue;
    size_t room = static_cast<size_t>(entry.bufferLength);
    size_t n = std::min(room, name.size());
    std::memcpy(entry.buffer, name.data(), n * sizeof(CciChar));
    // "BRK1" in a buffer of 4 fills it without a zero; in a buffer of 5 it is terminated.
    if (n < room) entry.buffer[n] = 0;
  }
  broker::setRc(rc, CCI_SUCCESS);
}

// Reports 0 until cniWriteBuffer() has marked the message as written, in step with
// cniBufferPointer(), which gives null until then.
int32_t cniBufferSize(int32_t* rc, CciMessage* message) {
  if (message == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return 0;
  }
  broker::setRc(rc, CCI_SUCCESS);
  return message->written ? static_cast<int32_t>(message->bitstream().size()) : 0;
}

void cniWriteBuffer(int32_t* rc, CciMessage* message) {
  if (message == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return;
  }
  // Only sets the mark that the size and pointer functions test; no bytes are copied here.
  message->written = true;
  broker::setRc(rc, CCI_SUCCESS);
}

const CciByte* cniBufferPointer(int32_t* rc, CciMessage* message) {
  if (message == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return nullptr;
  }
  broker::setRc(rc, CCI_SUCCESS);
  if (!message->written || message->bitstream().empty()) return nullptr;
  return message->bitstream().data();
}

// The result goes to both rc and the return value. A null message gives CCI_INV_OBJECT and runs
// nothing.
int32_t cniPropagate(int32_t* rc, CciTerminal* terminal, CciDestinationList*, CciExceptionList*,
                     CciMessage* message) {
  int32_t result = message == nullptr ? CCI_INV_OBJECT : broker::propagate(terminal, *message);
  broker::setRc(rc, result);
  return result;
}

void cciRethrowLastException(int32_t* rc) {
  const broker::FlowException* e = broker::lastException();
  if (e == nullptr) {
    broker::setRc(rc, CCI_NO_EXCEPTION);
    return;
  }
  // Set before the throw, since nothing after it runs.
  broker::setRc(rc, CCI_SUCCESS);
  throw broker::FlowError(*e);
}

void cciGetLastExceptionData(int32_t* rc, CCI_EXCEPTION_ST* record) {
  if (record == nullptr) {
    broker::setRc(rc, CCI_INV_OBJECT);
    return;
  }
  const broker::FlowException* e = broker::lastException();
  if (e == nullptr) {
    broker::setRc(rc, CCI_NO_EXCEPTION);
    return;
  }
  record->type = 1;
  record->messageNumber = e->number;
  // The texts are borrowed from the thread's stored exception, not copied, so replacing or
  // clearing that exception ends their validity.
  record->file = e->file.c_str();
  record->line = 0;
  record->function = e->function.c_str();
  record->traceText = e->text.c_str();
  broker::setRc(rc, CCI_SUCCESS);
}

// The caller must end the inserts with a null pointer, even when there are none, because the list
// is read until one is found. Inserts are handed on separately and not formatted into the trace
// text here.
void cciLog(int32_t* rc, int32_t type, const char* unitName, int32_t line, const char* functionName,
            const CciChar* messageSource, int32_t messageNumber, const char* traceText, ...) {
  std::vector<std::string> inserts;
  va_list args;
  va_start(args, traceText);
  // The inserts end at the null; beyond 32 the list is not read further, whatever follows.
  for (size_t i = 0; i < 32; ++i) {
    const char* insert = va_arg(args, const char*);
    if (insert == nullptr) break;
    // Takes at most 1024 bytes of an insert, so a longer one is cut.
    inserts.emplace_back(insert, strnlen(insert, 1024));
  }
  va_end(args);
  // Null texts become empty strings, so unit, function and trace text may be left out.
  auto text = [](const char* s) { return s == nullptr ? std::string() : std::string(s, strnlen(s, 1024)); };
  broker::writeLog(type, text(unitName), line, text(functionName), toUtf8(fromCci(messageSource, 1024)),
                   messageNumber, text(traceText), inserts);
  broker::setRc(rc, CCI_SUCCESS);
}

}  // extern "C"
