// The class interface of the middleware VX: objects over the procedural calls of
// vx/vxc.h (link vxserver or vxclient underneath, through the library ivx).
//
// A call that fails answers false and leaves completion code 2 with its reason code;
// the codes always describe the last call of the object. Each object is meant for one
// thread; separate connections never wait for each other.
#pragma once

#include <cstddef>
#include <string>

#include "vx/vxc.h"

// The largest message the middleware carries, and so the largest message buffer.
inline constexpr VXLONG IVX_MAX_MESSAGE_LENGTH = 104857600;

// A text value; copyOut writes it into a fixed field padded to its length.
class IvxStr {
 public:
  IvxStr() = default;
  IvxStr(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit like the text it holds
  IvxStr(std::string text) : text_(std::move(text)) {}              // NOLINT
  bool operator==(const IvxStr& other) const { return text_ == other.text_; }
  bool operator==(const char* text) const { return text != nullptr && text_ == text; }
  // Copies at most length bytes and fills the rest of the field with pad.
  void copyOut(char* target, size_t length, char pad = ' ') const;
  size_t length() const { return text_.size(); }
  operator const char*() const { return text_.c_str(); }  // NOLINT: the text itself
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A binary value of fixed meaning (identifiers); copyOut pads with zero bytes by default.
class IvxBin {
 public:
  IvxBin() = default;
  IvxBin(const void* bytes, size_t length);
  bool operator==(const IvxBin& other) const { return bytes_ == other.bytes_; }
  void copyOut(void* target, size_t length, char pad = 0) const;
  size_t dataLength() const { return bytes_.size(); }
  const VXBYTE* dataPointer() const { return reinterpret_cast<const VXBYTE*>(bytes_.data()); }

 private:
  std::string bytes_;
};

// Completion and reason code of an object's last call.
class IvxErr {
 public:
  VXLONG completionCode() const { return completionCode_; }
  VXLONG reasonCode() const { return reasonCode_; }

 protected:
  // Stores the codes and answers whether the call did not fail.
  bool setCodes(VXLONG completionCode, VXLONG reasonCode);

 private:
  VXLONG completionCode_ = VXCC_OK;
  VXLONG reasonCode_ = VXRC_NONE;
};

class IvxMgr;

// A middleware object that can be opened: a queue or the queue manager.
class IvxObj : public IvxErr {
 public:
  IvxObj() = default;
  IvxObj(const IvxObj&) = delete;
  IvxObj& operator=(const IvxObj&) = delete;
  virtual ~IvxObj();

  // Names and options may change only while the object is closed.
  bool setName(const char* name);
  IvxStr name() const { return name_; }
  bool setOpenOptions(VXLONG options);
  VXLONG openOptions() const { return openOptions_; }
  void setConnectionReference(IvxMgr& manager) { connection_ = &manager; }
  void setConnectionReference(IvxMgr* manager) { connection_ = manager; }
  IvxMgr* connectionReference() const { return connection_; }
  // Refused (false) for more than 12 characters or while open; null or "" clears it.
  bool setAlternateUserId(const char* userId);
  IvxStr alternateUserId() const { return alternateUserId_; }

  // Opens on the connection reference; afterwards name() is the name the queue
  // manager resolved (the dynamic queue's name after a model open).
  bool open();
  bool openStatus() const { return hobj_ != 0 || opened_; }
  bool close();

 protected:
  virtual VXLONG objectType() const = 0;
  // Sets what the subclass adds to the descriptor before an open.
  virtual void prepareDescriptor(VXOD&) const {}
  VXHOBJ handle() const { return hobj_; }
  // The connection handle to call on, or 0 after setting codes for a missing one.
  VXHCONN callConnection();

 private:
  std::string name_;
  std::string alternateUserId_;
  VXLONG openOptions_ = 0;
  IvxMgr* connection_ = nullptr;
  VXHOBJ hobj_ = 0;
  bool opened_ = false;
};

// The queue manager and the connection to it.
class IvxMgr : public IvxObj {
 public:
  explicit IvxMgr(const char* name = "");
  ~IvxMgr() override;
  bool connect();
  bool connectionStatus() const { return hconn_ != 0; }
  bool disconnect();
  VXHCONN connectionHandle() const { return hconn_; }

 protected:
  VXLONG objectType() const override { return VXOT_Q_MGR; }

 private:
  VXHCONN hconn_ = 0;
};

// Get-message options (milliseconds of wait).
class IvxGmo3 {
 public:
  IvxGmo3() : gmo_(VXGMO_DEFAULT) {}
  void setOptions(VXLONG options) { gmo_.Options = options; }
  VXLONG options() const { return gmo_.Options; }
  void setWaitInterval(VXLONG milliseconds) { gmo_.WaitInterval = milliseconds; }
  VXLONG waitInterval() const { return gmo_.WaitInterval; }
  void setMatchOptions(VXLONG options) { gmo_.MatchOptions = options; }
  const VXGMO& record() const { return gmo_; }

 private:
  VXGMO gmo_;
};

// Put-message options.
class IvxPmo {
 public:
  IvxPmo() : pmo_(VXPMO_DEFAULT) {}
  void setOptions(VXLONG options) { pmo_.Options = options; }
  VXLONG options() const { return pmo_.Options; }
  const VXPMO& record() const { return pmo_; }

 private:
  VXPMO pmo_;
};

// The message buffer. Data are written and read at the data offset; the message
// length is how much of the buffer holds the message.
class IvxCac {
 public:
  IvxCac() = default;
  IvxCac(const IvxCac&) = delete;
  IvxCac& operator=(const IvxCac&) = delete;
  virtual ~IvxCac();

  // Appends at the data offset, growing the buffer; false when it cannot grow.
  bool write(size_t length, const void* bytes);
  const char* dataPointer() const { return buffer_ != nullptr ? buffer_ + dataOffset_ : nullptr; }
  size_t dataLength() const { return messageLength_ - dataOffset_; }
  size_t dataOffset() const { return dataOffset_; }
  bool setDataOffset(size_t offset);
  // Null while there is no buffer.
  char* bufferPointer() const { return buffer_; }
  size_t bufferLength() const { return bufferLength_; }
  size_t messageLength() const { return messageLength_; }
  // False when the length is beyond the buffer.
  bool setMessageLength(size_t length);
  // Gives the buffer exactly length bytes (the message is cut to it); false, and
  // nothing changed, when the storage cannot be had or length passes the maximum.
  bool resizeBuffer(size_t length);
  // Empties the message; the buffer stays.
  void clearMessage();
  // The buffer never grows past this; IVX_MAX_MESSAGE_LENGTH unless set lower.
  void setMaximumBufferLength(size_t length) { maximumBufferLength_ = length; }
  size_t maximumBufferLength() const { return maximumBufferLength_; }

 private:
  char* buffer_ = nullptr;
  size_t bufferLength_ = 0;
  size_t messageLength_ = 0;
  size_t dataOffset_ = 0;
  size_t maximumBufferLength_ = IVX_MAX_MESSAGE_LENGTH;
};

// Message and correlation identifiers; a null identifier resets to none (zero bytes).
class IvxMtr {
 public:
  IvxBin messageId() const { return IvxBin(messageId_, sizeof messageId_); }
  IvxBin correlationId() const { return IvxBin(correlId_, sizeof correlId_); }
  void setMessageId(const VXBYTE* id = nullptr);
  void setMessageId(const IvxBin& id) { id.copyOut(messageId_, sizeof messageId_); }
  void setCorrelationId(const VXBYTE* id = nullptr);
  void setCorrelationId(const IvxBin& id) { id.copyOut(correlId_, sizeof correlId_); }

 protected:
  VXBYTE messageId_[VX_MSG_ID_LENGTH] = {};
  VXBYTE correlId_[VX_CORREL_ID_LENGTH] = {};
};

// A message: descriptor fields and buffer.
class IvxMsg : public IvxCac, public IvxMtr {
 public:
  IvxMsg() : md_(VXMD_DEFAULT) {}

  VXLONG report() const { return md_.Report; }
  void setReport(VXLONG value) { md_.Report = value; }
  VXLONG messageType() const { return md_.MsgType; }
  void setMessageType(VXLONG value) { md_.MsgType = value; }
  VXLONG expiry() const { return md_.Expiry; }
  void setExpiry(VXLONG value) { md_.Expiry = value; }
  VXLONG feedback() const { return md_.Feedback; }
  VXLONG encoding() const { return md_.Encoding; }
  void setEncoding(VXLONG value) { md_.Encoding = value; }
  VXLONG characterSet() const { return md_.CodedCharSetId; }
  void setCharacterSet(VXLONG value) { md_.CodedCharSetId = value; }
  IvxStr format() const;
  void setFormat(const char* format);
  // The format compared as an 8-byte blank-padded field.
  bool formatIs(const char* format) const;
  VXLONG priority() const { return md_.Priority; }
  void setPriority(VXLONG value) { md_.Priority = value; }
  VXLONG persistence() const { return md_.Persistence; }
  void setPersistence(VXLONG value) { md_.Persistence = value; }
  VXLONG backoutCount() const { return md_.BackoutCount; }
  IvxStr replyToQueueName() const;
  void setReplyToQueueName(const char* name);
  IvxStr replyToQueueManagerName() const;
  void setReplyToQueueManagerName(const char* name);
  IvxStr userId() const;
  void setUserId(const char* userId);
  IvxStr putDate() const;
  void setPutDate(const char* date);
  IvxStr putTime() const;
  void setPutTime(const char* time);

  // The whole descriptor as the procedural calls take it, and back.
  void copyTo(VXMD& md) const;
  void copyFrom(const VXMD& md);

 private:
  VXMD md_;
};

// A queue.
class IvxQue : public IvxObj {
 public:
  explicit IvxQue(const char* name = "");
  // The name asked for when a model queue is opened ("AVX.*" unless set).
  bool setDynamicQueueName(const char* name);
  IvxStr dynamicQueueName() const { return dynamicQueueName_; }
  // Fills every descriptor field and the data; a buffer too small for the message
  // grows to it (up to the message's maximum) and the get is made again.
  bool get(IvxMsg& message, const IvxGmo3& options);
  bool get(IvxMsg& message) { return get(message, IvxGmo3()); }
  // Puts the message up to its message length; the message takes the new identifiers.
  bool put(IvxMsg& message, const IvxPmo& options);
  bool put(IvxMsg& message) { return put(message, IvxPmo()); }

 protected:
  VXLONG objectType() const override { return VXOT_Q; }
  void prepareDescriptor(VXOD& od) const override;

 private:
  std::string dynamicQueueName_ = "AVX.*";
};
