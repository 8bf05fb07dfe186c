// The broker's plug-in interface, exported by the shared library "libqrvdfplg.so"
// that the execution-group processes load once, so that the host and every plug-in
// share one instance. A plug-in library ("*.lil") exports
// qfnGetMessageflowNodeFactory, creates a node factory and defines node classes
// with a function table; the host then creates node instances, sets their
// attributes and hands them messages through the table's slots.
//
// Every function takes a pointer to a 32-bit return code first. Names handed to the
// broker are NUL-terminated UTF-16. Record layouts are fixed for the 32-bit build
// and of our own design (with the same entries) for the 64-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

typedef char16_t CciChar;
typedef uint8_t CciByte;

// Opaque handles of the broker's objects.
typedef struct CciFactoryS CciFactory;
typedef struct CciNodeS CciNode;
typedef struct CciTerminalS CciTerminal;
typedef struct CciMessageS CciMessage;
typedef struct CciDestinationListS CciDestinationList;
typedef struct CciExceptionListS CciExceptionList;
typedef struct CciContextS CciContext;  // a plug-in's own state of one node instance

// Return codes.
enum : int32_t {
  CCI_SUCCESS = 0,
  CCI_FAILURE = 1,            // refused (see the test switches of the host)
  CCI_INV_OBJECT = 2,         // a handle or record pointer is null or not the broker's
  CCI_INV_DATA = 3,           // a name or value is not valid
  CCI_NO_EXCEPTION = 4,       // no last exception on this thread
  CCI_EXCEPTION = 64,         // a node further down the flow raised an exception
};

// Log types of cciLog.
enum : int32_t {
  CCI_LOG_ERROR = 1,
  CCI_LOG_INFORMATION = 2,
  CCI_LOG_WARNING = 3,
  CCI_LOG_DETAIL = 4,
};

// Slot functions of a node class.
typedef CciContext* (*CniCreateContext)(CciFactory* factory, const CciChar* nodeName, CciNode* node);
typedef void (*CniDeleteContext)(CciContext* context);
typedef int32_t (*CniGetAttributeName)(CciContext* context, int32_t index, CciChar* buffer, int32_t bufferSize);
typedef int32_t (*CniSetAttribute)(CciContext* context, const CciChar* name, const CciChar* value);
typedef int32_t (*CniGetAttribute)(CciContext* context, const CciChar* name, CciChar* buffer, int32_t bufferSize);
typedef void (*CniEvaluate)(CciContext* context, CciDestinationList* destinations, CciExceptionList* exceptions,
                            CciMessage* message);

#define CNI_VFT_ID "NVFT"
enum : int32_t { CNI_VFT_VERSION_3 = 3 };

// The node function table: a zero word, "NVFT", version 3, then nine slots
// (1 create context, 2 delete context, 3 get attribute name, 4 set attribute,
// 5 get attribute, 6 evaluate, 7 to 9 null). 48 bytes in 32 bits, 88 in 64 bits.
struct CNI_VFT {
  int32_t reserved;
  char structId[4];
  int32_t version;
#if UINTPTR_MAX > 0xFFFFFFFFu
  int32_t reserved64;
#endif
  void* slots[9];
};

// One name of the broker-information record: the caller's UTF-16 buffer and its
// length in characters, a word the broker leaves alone, and the name's length in
// characters as the broker reports it (without a terminator).
struct CNI_BROKER_NAME {
  CciChar* buffer;
  int32_t bufferLength;
  int32_t reserved;
  int32_t nameLength;
};

// Broker-information record: entry 0 the broker, 1 the execution group, 2 the message
// flow, 3 the broker's queue manager. 96 bytes in 32 bits (entry k at 4 + 16k).
struct CNI_BROKER_INFO_ST {
  int32_t reserved;
  CNI_BROKER_NAME names[4];
  int32_t reserved2[7];
};

// Exception record: the broker's last exception on the calling thread. The three
// text addresses stay valid until the message that raised it is finished.
// 576 bytes in 32 bits (file at 528, function at 536, trace text at 540); 1136 in
// 64 bits (1040, 1056, 1064).
struct CCI_EXCEPTION_ST {
  int32_t type;
  int32_t messageNumber;
#if UINTPTR_MAX > 0xFFFFFFFFu
  char reserved[1032];
#else
  char reserved[520];
#endif
  const char* file;
  int32_t line;
#if UINTPTR_MAX > 0xFFFFFFFFu
  int32_t reserved64;
#endif
  const char* function;
  const char* traceText;
#if UINTPTR_MAX > 0xFFFFFFFFu
  char reserved2[64];
#else
  char reserved2[32];
#endif
};

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(CNI_VFT) == 88 && offsetof(CNI_VFT, slots) == 16);
static_assert(sizeof(CNI_BROKER_INFO_ST) == 136 && offsetof(CNI_BROKER_INFO_ST, names) == 8 &&
              sizeof(CNI_BROKER_NAME) == 24);
static_assert(sizeof(CCI_EXCEPTION_ST) == 1136 && offsetof(CCI_EXCEPTION_ST, file) == 1040 &&
              offsetof(CCI_EXCEPTION_ST, function) == 1056 && offsetof(CCI_EXCEPTION_ST, traceText) == 1064);
#else
static_assert(sizeof(CNI_VFT) == 48 && offsetof(CNI_VFT, slots) == 12);
static_assert(sizeof(CNI_BROKER_INFO_ST) == 96 && offsetof(CNI_BROKER_INFO_ST, names) == 4 &&
              sizeof(CNI_BROKER_NAME) == 16);
static_assert(sizeof(CCI_EXCEPTION_ST) == 576 && offsetof(CCI_EXCEPTION_ST, file) == 528 &&
              offsetof(CCI_EXCEPTION_ST, function) == 536 && offsetof(CCI_EXCEPTION_ST, traceText) == 540);
#endif

extern "C" {

// Entry point that every plug-in library exports.
typedef CciFactory* (*QfnGetFactory)();

CciFactory* cniCreateNodeFactory(int32_t* rc, const CciChar* factoryName);
// Refuses (rc non-zero) a table whose header is not "NVFT" version 3.
void cniDefineNodeClass(int32_t* rc, CciFactory* factory, const CciChar* className, CNI_VFT* table);
CciTerminal* cniCreateInputTerminal(int32_t* rc, CciNode* node, const CciChar* name);
CciTerminal* cniCreateOutputTerminal(int32_t* rc, CciNode* node, const CciChar* name);
// With null buffers: the four names' lengths. Otherwise each name is copied into
// its buffer (at most the buffer's length, a terminating zero when it fits).
void cniGetBrokerInfo(int32_t* rc, CciNode* node, CNI_BROKER_INFO_ST* info);
// The bit stream is the 364-byte message descriptor (tagVXMD) followed by the data.
int32_t cniBufferSize(int32_t* rc, CciMessage* message);
void cniWriteBuffer(int32_t* rc, CciMessage* message);
const CciByte* cniBufferPointer(int32_t* rc, CciMessage* message);
// Runs the rest of the flow from the terminal on the calling thread; 0, or 64 when
// a node further down raised an exception (it becomes the thread's last exception).
int32_t cniPropagate(int32_t* rc, CciTerminal* terminal, CciDestinationList* destinations,
                     CciExceptionList* exceptions, CciMessage* message);
// Raises the thread's last exception again; returns (with rc 4) only when there is none.
void cciRethrowLastException(int32_t* rc);
void cciGetLastExceptionData(int32_t* rc, CCI_EXCEPTION_ST* record);
// One broker-log entry; the inserts (8-bit texts) end with a null pointer.
void cciLog(int32_t* rc, int32_t type, const char* unitName, int32_t line, const char* functionName,
            const CciChar* messageSource, int32_t messageNumber, const char* traceText, ...);

}  // extern "C"
