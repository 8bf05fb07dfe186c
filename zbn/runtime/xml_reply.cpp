/*
 * Parses one message into up to two trees, publication_ for the chosen publish/subscribe folder
 * and document_ for the body, command reply or whole buffer, and answers lookups against them. The
 * constructor does all the parsing and settles status_; unless that is kUsable, lookups return
 * null or zero without asking the parser. When the parser refuses a lookup, record stores the
 * error in lastError_, and a later success does not clear it. Starting and ending the parser
 * library is left to two static methods.
 */
#include "zbn/runtime/xml_reply.h"

#include <cstddef>
#include <cstring>

#include "agf/ras1.h"
#include "vx/vxc.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaxmlr", "ZBN_XML_ReplyMessage");

// A 4-byte integer of the header in the message's declared encoding: most
// significant byte first for integer encoding 1, least significant first
// otherwise, whatever this machine's order.
uint32_t readHeaderLong(const char* at, bool bigEndian) {
  // Unsigned bytes keep values of 0x80 and above from being sign-extended into the higher bits.
  // Bytes 00 00 00 3C give 60 read most significant first and 1006632960 the other way. The caller
  // must have checked that four bytes are there.
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  if (bigEndian) return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
  return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

}  // namespace

// The message must not be null and must outlive this object, because the dumpParseData methods
// read its buffer again.
ZBN_XML_ReplyMessage::ZBN_XML_ReplyMessage(ZBN_VX_Message* message, _XMLMessageType kind)
    : message_(message), kind_(kind) {
  const char* toParse = nullptr;
  uint32_t length = 0;
  switch (kind) {
    case XMLPublication:
      scanPublication(&toParse, &length);
      // kNotParsed does not end here: the scan may still have found a body, which is parsed while
      // the lookups stay closed.
      if (status_ == kWrongFormat) return;
      break;
    case XMLCommandReply:
      toParse = message->dataPointer();
      length = static_cast<uint32_t>(message->dataLength());
      break;
    case XMLWholeBuffer:
      toParse = message->bufferPointer();
      length = static_cast<uint32_t>(message->messageLength());
      break;
    default:
      status_ = kWrongFormat;
      if (pLogger != nullptr) pLogger->logMessage("zbnaxmlr.006", 0, 0, 94, "i", static_cast<int>(kind));
      return;
  }
  // Without a body, or with a response folder in its place, the status from the scan stands; the
  // empty text below would only be refused.
  if (kind == XMLPublication && toParse == nullptr) return;
  // A message without a buffer holds empty data: the parse refuses it as such.
  if (toParse == nullptr) toParse = "";
  uint32_t code = zbxParseMessage(toParse, length, document_);
  if (code == ZBX_SUCCESS) return;
  // A publication whose folder was taken keeps its status without a body.
  if (kind == XMLPublication && status_ == kUsable) return;
  status_ = kNotParsed;
  record(code);
  logError("initial message parse", 0);
}

// Walks the length-prefixed folders behind the fixed header and parses one of them into
// publication_. With a structure length of 60, 24 bytes hold folders: a 4-byte length and a folder
// of 20 bring total to 24, which ends the loop.
void ZBN_XML_ReplyMessage::scanPublication(const char** body, uint32_t* bodyLength) {
  if (!message_->formatIs(VXFMT_RF_HEADER_2)) {
    status_ = kWrongFormat;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaxmlr.005", 0, 0, 93, "ss", VXFMT_RF_HEADER_2, message_->format().text().c_str());
    return;
  }
  const char* data = message_->dataPointer();
  const size_t dataLength = data != nullptr ? message_->dataLength() : 0;
  const bool bigEndian = (message_->encoding() & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL;
  constexpr size_t kFixed = VXRFH_STRUC_LENGTH_FIXED_2;

  // The scan is bounded by the data present: a structure length outside
  // [36, data length] ends it without a folder and without a body.
  size_t structureLength = 0;
  // Data too short to hold the length field leaves structureLength at 0, which the range check
  // below refuses.
  if (dataLength >= offsetof(VXRFH2, StrucLength) + 4)
    structureLength = readHeaderLong(data + offsetof(VXRFH2, StrucLength), bigEndian);
  if (structureLength < kFixed || structureLength > dataLength) {
    status_ = kNotParsed;
    return;
  }
  // One or two bytes after the structure do not count as a body: behind a structure of 60, data of
  // 62 bytes has none and data of 63 has a body of 3. It is set before the folders are read, so a
  // bad folder does not lose it.
  if (dataLength - structureLength > 2) {
    *body = data + structureLength;
    *bodyLength = static_cast<uint32_t>(dataLength - structureLength);
  }

  const char* command = nullptr;
  uint32_t commandLength = 0;
  const char* response = nullptr;
  uint32_t responseLength = 0;
  size_t total = 0;
  const size_t folders = structureLength - kFixed;
  while (total < folders) {
    // A folder whose length field or data runs past the structure: no usable folder.
    if (folders - total < 4) {
      command = response = nullptr;
      break;
    }
    const char* at = data + kFixed + total;
    uint32_t folderLength = readHeaderLong(at, bigEndian);
    // The subtraction cannot wrap, as at least 4 bytes are known to remain. With 24 left, a folder
    // of 20 fits and one of 21 is refused, which also drops the folders accepted earlier in the
    // loop.
    if (folderLength > folders - total - 4) {
      command = response = nullptr;
      break;
    }
    char start[7] = {0};
    // Six bytes are enough to tell the two tags apart. Those beyond a shorter folder stay zero, so
    // nothing of the next folder is compared.
    std::memcpy(start, at + 4, folderLength < 6 ? folderLength : 6);
    char translated[8] = {0};
    const char* text = ZBN_TranslateFromUTF8(translated, start, 8, 0);
    // The closing bracket is part of the comparison, so psc does not match a pscr folder. A later
    // folder of the same kind replaces an earlier one, and other folders are stepped over.
    if (std::strncmp(text, "<psc>", 5) == 0) {
      command = at + 4;
      commandLength = folderLength;
    } else if (std::strncmp(text, "<pscr>", 6) == 0) {
      response = at + 4;
      responseLength = folderLength;
    }
    total += size_t{folderLength} + 4;
  }

  const char* folder = nullptr;
  uint32_t folderLength = 0;
  // A response wins even when a command folder is present, and clearing the body leaves document_
  // null, so only the publish lookups have a tree to read.
  if (response != nullptr) {
    response_ = 1;
    *body = nullptr;
    *bodyLength = 0;
    folder = response;
    folderLength = responseLength;
  } else if (command != nullptr) {
    folder = command;
    folderLength = commandLength;
  } else {
    status_ = kNotParsed;
    return;
  }
  uint32_t code = zbxParseMessage(folder, folderLength, publication_);
  if (code != ZBX_SUCCESS) {
    record(code);
    logError("publish message parse", 0);
  }
}

// Closes the two root trees only; element handles given out by getArrayHandle and
// getPublishArrayHandle are not tracked here.
ZBN_XML_ReplyMessage::~ZBN_XML_ReplyMessage() {
  if (publication_ != nullptr) zbxCloseHandle(publication_);
  if (document_ != nullptr) zbxCloseHandle(document_);
}

// Returns 1 on success and 0 on failure. There is no object here, so the error goes into a local
// structure instead of lastError_.
int ZBN_XML_ReplyMessage::initXMLParser() {
  uint32_t code = zbxInitialize();
  if (code == ZBX_SUCCESS) return 1;
  ZBXERROR error{};
  zbxGetLastError(code, error);
  if (pLogger != nullptr) {
    pLogger->logMessage("zbnaxmlr.001", 0, 0, 91, "si", "initializing parser", static_cast<int>(code));
    pLogger->logMessage("zbnaxmlr.002", 0, 0, 92, "s", error.text);
  }
  return 0;
}

void ZBN_XML_ReplyMessage::termXMLParser() { zbxTerminate(); }

// Writes whatever lastError_ holds, so record must have run first for the failure being reported.
void ZBN_XML_ReplyMessage::logError(const char* context, int toUniversalLog) {
  if (pLogger == nullptr) return;
  pLogger->logMessage("zbnaxmlr.012", 0, toUniversalLog, 91, "si", context, static_cast<int>(lastError_.code));
  pLogger->logMessage("zbnaxmlr.013", 0, toUniversalLog, 92, "s", lastError_.text);
}

void ZBN_XML_ReplyMessage::logMissingTree(const char* key, const char* getter) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, 96, "s", getter);
}

CZBXNode* ZBN_XML_ReplyMessage::baseOf(CZBXNode** handle) const {
  return handle != nullptr && *handle != nullptr ? *handle : document_;
}

// Null can mean an unusable message, a missing tree or a path the parser refused; only the last of
// these changes lastError_.
const char* ZBN_XML_ReplyMessage::getXMLField(const char* path) {
  if (status_ != kUsable) return nullptr;
  if (document_ == nullptr) {
    logMissingTree("zbnaxmlr.008", "getXMLField");
    return nullptr;
  }
  const char* value = nullptr;
  uint32_t code = zbxGetString(document_, path, &value);
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

uint32_t ZBN_XML_ReplyMessage::getXMLIntField(const char* path) {
  if (status_ != kUsable) return 0;
  if (document_ == nullptr) {
    logMissingTree("zbnaxmlr.009", "getXMLIntField");
    return 0;
  }
  uint32_t value = 0;
  uint32_t code = zbxGetULong(document_, path, &value);
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

const char* ZBN_XML_ReplyMessage::getPublishField(const char* path, CZBXNode** handle) {
  if (status_ != kUsable) return nullptr;
  // The fallback is the folder tree and not the document, which is why baseOf does not serve here.
  CZBXNode* base = handle != nullptr && *handle != nullptr ? *handle : publication_;
  if (base == nullptr) {
    logMissingTree("zbnaxmlr.009", "getPublishField");
    return nullptr;
  }
  const char* value = nullptr;
  uint32_t code = zbxGetString(base, path, &value);
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

int ZBN_XML_ReplyMessage::getPublishArrayLength(const char* path) {
  if (status_ != kUsable) return 0;
  if (publication_ == nullptr) {
    logMissingTree("zbnaxmlr.009", "getPublishArrayLength");
    return 0;
  }
  uint32_t length = 0;
  uint32_t code = zbxGetArrayLength(publication_, path, &length);
  if (code != ZBX_SUCCESS) record(code);
  return static_cast<int>(length);
}

// out is cleared before the status is looked at, so a caller's old handle does not survive an
// early return.
void ZBN_XML_ReplyMessage::getPublishArrayHandle(const char* path, int index, CZBXNode** out) {
  if (out == nullptr) return;
  *out = nullptr;
  if (status_ != kUsable) return;
  if (publication_ == nullptr) {
    logMissingTree("zbnaxmlr.009", "getPublishArrayHandle");
    return;
  }
  uint32_t code = zbxGetField(publication_, path, index, out);
  if (code != ZBX_SUCCESS) record(code);
}

int ZBN_XML_ReplyMessage::getArrayLength(CZBXNode** handle, const char* path) {
  if (status_ != kUsable) return 0;
  CZBXNode* base = baseOf(handle);
  if (base == nullptr) {
    logMissingTree("zbnaxmlr.009", "getArrayLength");
    return 0;
  }
  uint32_t length = 0;
  uint32_t code = zbxGetArrayLength(base, path, &length);
  if (code != ZBX_SUCCESS) record(code);
  return static_cast<int>(length);
}

void ZBN_XML_ReplyMessage::getArrayHandle(CZBXNode** handle, const char* path, int index, CZBXNode** out) {
  if (out == nullptr) return;
  *out = nullptr;
  if (status_ != kUsable) return;
  CZBXNode* base = baseOf(handle);
  if (base == nullptr) {
    logMissingTree("zbnaxmlr.009", "getArrayHandle");
    return;
  }
  uint32_t code = zbxGetField(base, path, index, out);
  if (code != ZBX_SUCCESS) record(code);
}

const char* ZBN_XML_ReplyMessage::getArrayField(const char* path, CZBXNode** handle) {
  if (status_ != kUsable) return nullptr;
  // Unlike getArrayLength, this does not fall back to the root. document_ is required too, so
  // elements of a response folder, which comes without a document tree, have to be read through
  // getPublishField.
  if (handle == nullptr || *handle == nullptr || document_ == nullptr) {
    logMissingTree("zbnaxmlr.010", "getArrayField");
    return nullptr;
  }
  const char* value = nullptr;
  uint32_t code = zbxGetString(*handle, path, &value);
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

uint32_t ZBN_XML_ReplyMessage::getArrayIntField(const char* path, CZBXNode** handle) {
  if (status_ != kUsable) return 0;
  if (handle == nullptr || *handle == nullptr || document_ == nullptr) {
    logMissingTree("zbnaxmlr.011", "getArrayIntField");
    return 0;
  }
  uint32_t value = 0;
  uint32_t code = zbxGetULong(*handle, path, &value);
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

// Returns 1 when a name was stored, even a shortened one. An unusable message returns 0 before the
// buffer is cleared, so read the buffer only after a 1.
int ZBN_XML_ReplyMessage::getInfoFieldName(CZBXNode** handle, int index, char* buffer, int size) {
  if (buffer == nullptr || status_ != kUsable || size < 1) return 0;
  buffer[0] = 0;
  CZBXNode* base = baseOf(handle);
  if (base == nullptr) {
    logMissingTree("zbnaxmlr.009", "getInfoFieldName");
    return 0;
  }
  ZBXFIELDINFO info{};
  uint32_t code = zbxGetFieldInfo(base, index, info);
  if (code != ZBX_SUCCESS) {
    record(code);
    return 0;
  }
  size_t n = std::strlen(info.name);
  // A size of 8 leaves room for 7 characters and the terminator, so a 10-character name is cut to
  // its first 7.
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, info.name, n);
  buffer[n] = 0;
  return 1;
}

// For a publication the answer comes from a response folder only; a command folder or a whole
// buffer gives null without a parser call.
const char* ZBN_XML_ReplyMessage::getOverallCompletionResult() {
  if (status_ != kUsable) return nullptr;
  const char* value = nullptr;
  uint32_t code;
  if (kind_ == XMLPublication && response_ == 1) {
    code = zbxGetString(publication_, "Completion", &value);
  } else if (kind_ == XMLCommandReply) {
    code = zbxGetString(document_, "OverallCompletionCode.@result", &value);
  } else {
    return nullptr;
  }
  if (code != ZBX_SUCCESS) record(code);
  return value;
}

int ZBN_XML_ReplyMessage::getOverallCompletionReason() {
  if (status_ != kUsable) return 0;
  uint32_t value = 0;
  uint32_t code;
  if (kind_ == XMLPublication && response_ == 1) {
    code = zbxGetULong(publication_, "Response.Reason", &value);
  } else if (kind_ == XMLCommandReply) {
    code = zbxGetULong(document_, "OverallCompletionCode.LogEntry.@number", &value);
  } else {
    return 0;
  }
  if (code != ZBX_SUCCESS) record(code);
  return static_cast<int>(value);
}

// Fills one row from a table of paths, lengths and offsets. A failing entry does not stop the
// rest, so after several failures lastError_ describes the last one. The table must end with
// XMLFieldEnd, which alone stops the loop.
void ZBN_XML_ReplyMessage::getTableValues(CZBXNode** handle, _XML_Table_Type* table, void* row) {
  if (status_ != kUsable || document_ == nullptr || table == nullptr || row == nullptr) return;
  CZBXNode* base = baseOf(handle);
  for (_XML_Table_Type* entry = table; entry->kind != XMLFieldEnd; ++entry) {
    char* field = static_cast<char*>(row) + entry->offset;
    uint32_t code = ZBX_SUCCESS;
    switch (entry->kind) {
      case XMLFieldChars: {
        const char* text = nullptr;
        code = zbxGetString(base, entry->path, &text);
        if (entry->length <= 0) break;
        // Clearing the whole field leaves an empty text after a failed lookup and keeps the copy
        // below terminated: a field of 8 takes at most 7 characters.
        std::memset(field, 0, static_cast<size_t>(entry->length));
        if (code == ZBX_SUCCESS && text != nullptr)
          std::strncpy(field, text, static_cast<size_t>(entry->length - 1));
        break;
      }
      case XMLFieldULong: {
        uint32_t value = 0;
        code = zbxGetULong(base, entry->path, &value);
        // All ones mark a conversion failure and 0 any other, so the row can tell them apart; a
        // real 4294967295 looks like the first.
        if (code != ZBX_SUCCESS) value = code == ZBX_CONVERSION_FAILED ? 0xFFFFFFFFu : 0;
        // memcpy needs no alignment at the row offset, and the cap of 4 keeps a longer field from
        // reading past value.
        std::memcpy(field, &value, entry->length < 4 ? static_cast<size_t>(entry->length) : 4);
        break;
      }
      case XMLFieldUInt64: {
        uint64_t value = 0;
        code = zbxGetUInt64(base, entry->path, &value);
        if (code != ZBX_SUCCESS) value = code == ZBX_CONVERSION_FAILED ? ~uint64_t{0} : 0;
        std::memcpy(field, &value, entry->length < 8 ? static_cast<size_t>(entry->length) : 8);
        break;
      }
      case XMLFieldTextPointer: {
        const char* text = nullptr;
        code = zbxGetString(base, entry->path, &text);
        std::memcpy(field, &text, entry->length < static_cast<int>(sizeof text) ? static_cast<size_t>(entry->length)
                                                                                 : sizeof text);
        break;
      }
      default:
        // This goes on to the next table entry, so an unknown kind touches neither the row nor
        // lastError_.
        continue;
    }
    if (code != ZBX_SUCCESS) {
      record(code);
      if (RAS1_Sync(&kTrace) & RAS1_DETAIL) {
        RAS1_Printf(&kTrace, __LINE__, "XML Error for %s ; Primary Return Code: %d\n", entry->path,
                    static_cast<int>(lastError_.code));
        RAS1_Printf(&kTrace, __LINE__, "XML Primary Error Msg: %s\n", lastError_.text);
      }
    }
  }
}

void ZBN_XML_ReplyMessage::dumpParseData(const char* context) {
  RAS1_Printf(&kTrace, __LINE__, "Dump XML parse data for: %s\n", context);
  // Printed before the completion getters run, because they may record a new failure over this
  // one.
  RAS1_Printf(&kTrace, __LINE__, "XML Primary Error Msg: %s\n", lastError_.text);
  if (kind_ == XMLPublication || kind_ == XMLCommandReply) {
    const char* result = getOverallCompletionResult();
    if (result != nullptr) {
      RAS1_Printf(&kTrace, __LINE__, "FVXI Overall completion: %s\n", result);
    } else {
      RAS1_Printf(&kTrace, __LINE__, "FVXI Overall completion:  none available\n");
    }
    RAS1_Printf(&kTrace, __LINE__, "FVXI Overall reason: %d\n", getOverallCompletionReason());
  }
  char* buffer = message_->bufferPointer();
  if (buffer != nullptr) {
    int length = static_cast<int>(message_->bufferLength());
    RAS1_Dump(&kTrace, __LINE__, ZBN_TranslateFromUTF8(nullptr, buffer, length, 0), length, "XML message buffer:\n");
  }
}

void ZBN_XML_ReplyMessage::dumpParseData(CZBXNode* handle, const char* fieldName) {
  ZBXFIELDINFO info{};
  const char* tagName = zbxGetFieldInfo(handle, -1, info) == ZBX_SUCCESS ? info.name : "Unknown field name";
  char* buffer = message_->bufferPointer();
  int length = buffer != nullptr ? static_cast<int>(message_->bufferLength()) : 0;
  const char* data = buffer != nullptr ? ZBN_TranslateFromUTF8(nullptr, buffer, length, 0) : "";
  // The precision bounds the output by length instead of relying on a zero byte in the buffer;
  // without a buffer it is 0.
  RAS1_Printf(&kTrace, __LINE__, "Handlename is %s, Field name is %s, xml data dumped is %.*s", tagName,
              fieldName != nullptr ? fieldName : "", length, data);
}

}  // namespace zbn
