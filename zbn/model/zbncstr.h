// ZBN_String: the broker data model's owned text, held as UTF-16 units with an
// 8-bit or UTF-8 copy made on demand, and its shared-memory form (a uint32
// count of units, the units, a zero unit). ZBN_ReturnCode: what the model's
// operations return, 0 on success.
#pragma once

#include <cstdint>

namespace zbn {

// Functions on zero-terminated arrays of UTF-16 units; destination first.
int zbnlen(const unsigned short* text);
void zbnncpy(unsigned short* destination, const unsigned short* source, unsigned int n);
void zbncpy(unsigned short* destination, const unsigned short* source);
void zbncat(unsigned short* destination, const unsigned short* source);
int zbncmp(const unsigned short* first, const unsigned short* second);
int strtozbn(unsigned short* destination, const char* source, unsigned int n);
int zbntostr(char* destination, const unsigned short* source, unsigned int n);

class ZBN_String {
 public:
  ZBN_String(const unsigned short* text = nullptr);
  ZBN_String(const char* text);
  ZBN_String(const ZBN_String& other);
  ~ZBN_String();

  void init();
  void cleanup();

  ZBN_String& operator=(const unsigned short* text);
  ZBN_String& operator=(const ZBN_String& other);
  ZBN_String& operator=(const char* text);

  ZBN_String operator+(const unsigned short* text) const;
  ZBN_String operator+(const ZBN_String& other) const;
  ZBN_String operator+(const char* text) const;
  ZBN_String& operator+=(const unsigned short* text);
  ZBN_String& operator+=(const ZBN_String& other);
  ZBN_String& operator+=(const char* text);

  int operator==(const unsigned short* text) const;
  int operator==(const ZBN_String& other) const;
  int operator==(const char* text) const;
  int operator!=(const unsigned short* text) const { return !(*this == text); }
  int operator!=(const ZBN_String& other) const { return !(*this == other); }
  int operator!=(const char* text) const { return !(*this == text); }

  unsigned short* getwcValue() const { return wideText; }
  // The 8-bit copy (low byte of each unit); null when unusable.
  char* getcValue();
  char* operator()() { return getcValue(); }
#ifndef ZBN_PROFILE_PLUGIN
  // The UTF-8 copy; null when unusable.
  const char* getcValue_U();
#endif

  uint32_t size() const { return length; }
  int getStatus() const { return status; }
  int OK() const { return status == 0; }
  int binarySize() const { return 2 * static_cast<int>(length) + 6; }

  // Writes the shared form at p; returns the position behind it.
  void* put(void* p);
  // Reads the shared form at p; returns the position behind it. With an end,
  // a form that would pass it is not read and the result is null.
  void* get(void* p, const void* end = nullptr);
  void copyTo(unsigned short* destination, unsigned int n);
  int isEquivalent(const char* text);

 private:
  // Replaces the text by count units (cleanup, init, copy).
  void assign(const unsigned short* units, uint32_t count);
  // A concatenation of this string's units with count units.
  ZBN_String concatenated(const unsigned short* units, uint32_t count) const;
  // The narrow buffer of 3 * length + 1 zero bytes; null when not obtained.
  char* narrowBuffer();

  // Texts of up to kInlineUnits - 1 units (resource names, labels) live in
  // the string itself: reading a statistics tree makes several strings per
  // node, and a heap block for each would cost more than the reading.
  static constexpr uint32_t kInlineUnits = 32;
  bool onHeap() const { return wideText != nullptr && wideText != inlineText; }

  int32_t status = 0;
  unsigned short* wideText = nullptr;
  char* narrowText = nullptr;
  uint32_t length = 0;
  unsigned short inlineText[kInlineUnits];
};

enum ZBN_ReturnCodes_ {
  ZBN_RC_OK = 0,
  ZBN_RC_NOT_FOUND = 1,
  ZBN_RC_NO_SPACE = 2,
  ZBN_RC_NULL_ARGUMENT = 3,
  ZBN_RC_NO_RECORD = 4,
  ZBN_RC_COUNTER_MAX = 5,
  ZBN_RC_ALLOCATION = 6,
  ZBN_RC_UNUSABLE = 8,
  ZBN_RC_MUTEX = 9,
  ZBN_RC_NO_INFORMATION = 10,
};

class ZBN_ReturnCode {
 public:
  ZBN_ReturnCode() = default;
  ZBN_ReturnCode(unsigned int value) : code(static_cast<int32_t>(value)) {}
  ZBN_ReturnCode& operator=(const ZBN_ReturnCode& other) = default;
  int operator==(ZBN_ReturnCodes_ value) const { return code == value; }
  int getCode() const { return code; }
  operator int() const { return code != 0; }

 private:
  int32_t code = 0;
};

}  // namespace zbn
