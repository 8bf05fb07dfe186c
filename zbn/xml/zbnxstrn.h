// CZBXString: the owned UTF-8 byte string of the XML trees. The text is never
// null: an empty string points at its one-byte inline buffer and owns no
// storage; a non-empty one owns a block of exactly length + 1 bytes.
#pragma once

#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class XMLTranscoder;
XERCES_CPP_NAMESPACE_END

namespace zbn {

class CZBXString {
 public:
  CZBXString() = default;
  ~CZBXString() { clear(); }
  CZBXString(const CZBXString&) = delete;
  CZBXString& operator=(const CZBXString&) = delete;

  // 0 when source is null; an empty source clears the string.
  int set(const char* source, unsigned length);
  void append(const char* source, unsigned length);
  // The same for UTF-16 text (NUL-terminated, or count units long).
  int set(xercesc::XMLTranscoder* transcoder, const XMLCh* text);
  void append(xercesc::XMLTranscoder* transcoder, const XMLCh* text);
  int set(xercesc::XMLTranscoder* transcoder, const XMLCh* text, XMLSize_t count);
  // Clears this string and takes over the other's block; gives the length taken.
  unsigned TransferFrom(CZBXString& other);

  const char* c_str() const { return data_; }
  unsigned length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }
  void clear();
  bool operator==(const CZBXString& other) const;

  // Range helpers over [p, end); end is never read.
  static const char* str_find_next(const char* p, char c, const char* end);
  static const char* str_skip(const char* p, char c, const char* end);
  static const char* str_find_any(const char* p, char a, char b, const char* end);
  static const char* str_find_any(const char* p, char a, char b, char c, const char* end);
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool checkInteger(const char* text);
  static bool checkULong(const char* text);
  static bool checkDouble(const char* text);
  // Decimal digits with an optional leading '+'; false above 4294967295.
  static bool convertStringToULong(const char* text, uint32_t* value);
  // The same rule up to 18446744073709551615.
  static bool convertStringToUInt64(const char* text, uint64_t* value);
  static bool convertStringToDouble(const char* text, double* value);
  // Names in paths are not checked against the XML naming rules.
  static bool isValidXMLName(const char*) { return true; }

 private:
  // Converts count UTF-16 units and appends (or sets) the UTF-8 bytes.
  void transFrom(xercesc::XMLTranscoder* transcoder, const XMLCh* text, XMLSize_t count, bool replace);

  char* data_ = inline_;
  unsigned length_ = 0;
  char inline_[1] = {0};
};

}  // namespace zbn
