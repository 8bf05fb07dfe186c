// ZBN_XML_ReplyMessage: the parsed view of one XML message the broker agent
// receives - a publication (rules-and-formatting header with publish/subscribe
// folders, then an optional body), a broker's reply to a command, or a whole
// buffer such as the agent's parameter file - and its getters by path.
#pragma once

#include <cstdint>

#include "zbn/xml/zbnxprsr.h"

namespace zbn {

class ZBN_VX_Message;

enum _XMLMessageType : int { XMLPublication = 0, XMLCommandReply = 1, XMLWholeBuffer = 2 };

// One entry of a table that drives getTableValues; a table ends with kind 4.
struct _XML_Table_Type {
  const char* path;
  int kind;    // 0 character field, 1 unsigned 32-bit, 2 unsigned 64-bit, 3 text pointer, 4 end
  int length;  // bytes of the field in the row
  int offset;  // from the start of the row
};

enum : int {
  XMLFieldChars = 0,
  XMLFieldULong = 1,
  XMLFieldUInt64 = 2,
  XMLFieldTextPointer = 3,
  XMLFieldEnd = 4,
};

class ZBN_XML_ReplyMessage {
 public:
  static constexpr int kUsable = 0;
  static constexpr int kNotParsed = 307;
  static constexpr int kWrongFormat = 308;

  ZBN_XML_ReplyMessage(ZBN_VX_Message* message, _XMLMessageType kind);
  ~ZBN_XML_ReplyMessage();
  ZBN_XML_ReplyMessage(const ZBN_XML_ReplyMessage&) = delete;
  ZBN_XML_ReplyMessage& operator=(const ZBN_XML_ReplyMessage&) = delete;

  int getStatus() const { return status_; }
  CZBXNode* getXMLHandle() const { return document_; }
  const ZBXERROR& getLastError() const { return lastError_; }

  static int initXMLParser();
  static void termXMLParser();

  void logError(const char* context, int toUniversalLog);
  void dumpParseData(const char* context);
  void dumpParseData(CZBXNode* handle, const char* fieldName);

  const char* getXMLField(const char* path);
  uint32_t getXMLIntField(const char* path);
  const char* getPublishField(const char* path, CZBXNode** handle);
  int getPublishArrayLength(const char* path);
  void getPublishArrayHandle(const char* path, int index, CZBXNode** out);
  int getArrayLength(CZBXNode** handle, const char* path);
  void getArrayHandle(CZBXNode** handle, const char* path, int index, CZBXNode** out);
  const char* getArrayField(const char* path, CZBXNode** handle);
  uint32_t getArrayIntField(const char* path, CZBXNode** handle);
  int getInfoFieldName(CZBXNode** handle, int index, char* buffer, int size);

  const char* getOverallCompletionResult();
  int getOverallCompletionReason();
  void getTableValues(CZBXNode** handle, _XML_Table_Type* table, void* row);

 private:
  // Takes a publication's header apart; the body to parse, if any, is returned.
  void scanPublication(const char** body, uint32_t* bodyLength);
  void record(uint32_t code) { zbxGetLastError(code, lastError_); }
  // Message 96 for a getter whose base tree is missing.
  void logMissingTree(const char* key, const char* getter);
  // The handle's element when one is given, else the document root.
  CZBXNode* baseOf(CZBXNode** handle) const;

  int status_ = kUsable;
  CZBXNode* document_ = nullptr;
  CZBXNode* publication_ = nullptr;
  ZBXERROR lastError_{};
  ZBN_VX_Message* message_;
  _XMLMessageType kind_;
  int response_ = 0;
};

}  // namespace zbn
