/*
 * Converts text between UTF-8 and other code pages, and packs an attribute into a description
 * field of the form "key;value" or unpacks one. All conversions go through the first
 * ConvertStringToUTF8, which takes a CCSID of 0 as the locale's code page. createUTF8Desc writes a
 * blank-filled field, using the validity check and the backward search to drop a broken last
 * character; getUTF8Desc parses such a field back into an attribute. The cached code page, the
 * CCSID list and the EBCDIC table are shared between threads and filled while the program runs.
 */
#include "zgt/framework/utf8_desc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "agf/nls2.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"
#include "zgt/framework/utilities.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCCMU8";
constexpr int kUTF8 = 1208;
constexpr int kEBCDIC = 1047;
constexpr int kKeyBufferSize = 64;
constexpr int kValueBufferSize = 512;
constexpr int kInPlaceBufferSize = 1024;
constexpr size_t kDescriptionLimit = 64;
// The in-place conversion's retry needs six bytes per input byte in an int.
constexpr size_t kMaxInPlaceInput = 64 * 1024 * 1024;

// One managed system's CCSID. Entries are complete before they are linked and
// are never changed or removed, so readers walk the list without a lock.
struct CodedCharSetEntry {
  RWCString name;
  int ccsid;
  std::atomic<CodedCharSetEntry*> next{nullptr};
};

std::atomic<CodedCharSetEntry*> glbCodedCharSetId{nullptr};
std::mutex codedCharSetAppend;  // serialises appends

std::atomic<int> iLocaleDefaultCodePageID{0};

unsigned char ucValidEBCDIC[129];
std::atomic<bool> bInitEBCDICTable{false};
std::mutex ebcdicInit;

}  // namespace

// Returns the converter's status, 0 for success; fromUTF8 swaps the two code pages. The shorter
// overload and ConvertStringFromUTF8 below turn this round and return 1 for success, so their
// results must not be tested alike.
int ConvertStringToUTF8(int fromUTF8, char* target, int targetLength, const char* source, int sourceLength,
                        int ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "ConvertStringToUTF8", ZDW_TRACE_MINOR);
  if (ccsid == 0) ccsid = UTF8GetLocaleDefaultCodePageID();
  if (ccsid == 5488) ccsid = 1392;
  int status = 0;
  int converted = 0;
  if (fromUTF8 == 0) {
    NLS2_TranslateString(kUTF8, target, targetLength, ccsid, source, sourceLength, &converted, nullptr, &status);
  } else {
    NLS2_TranslateString(ccsid, target, targetLength, kUTF8, source, sourceLength, &converted, nullptr, &status);
  }
  if (status != 0) ZGT_TRACE_LINE("Convert Error, the error id is %d", status);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) {
    ZGT_TRACE_LINE("Input Codepage ID is [%d], flagUTF8 is [%d]", ccsid, fromUTF8);
    SnapHex(source, std::max(sourceLength, 0), "Dump of srcBuf", nullptr, nullptr, 0);
    SnapHex(target, std::max(targetLength, 0), "Dump of dstBuf", nullptr, nullptr, 0);
  }
  return ZGT_TRACE_RESULT(status);
}

int ConvertStringToUTF8(char* target, int targetLength, const char* source, int sourceLength, int ccsid) {
  return ConvertStringToUTF8(0, target, targetLength, source, sourceLength, ccsid) == 0 ? 1 : 0;
}

int ConvertStringFromUTF8(char* target, int targetLength, const char* source, int sourceLength, int ccsid) {
  return ConvertStringToUTF8(1, target, targetLength, source, sourceLength, ccsid) == 0 ? 1 : 0;
}

// Replaces the text only on success. It tries a buffer on the stack first and goes to the heap
// only when the converter reports a full target. The result is assigned as a C string, so it ends
// at its first zero byte.
int ConvertStringToUTF8(int fromUTF8, RWCString& text, int ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "ConvertStringToUTF8(RWCString)", ZDW_TRACE_PUBLIC);
  if (text.length() == 0) return ZGT_TRACE_RESULT(0);
  if (text.length() > kMaxInPlaceInput) return ZGT_TRACE_RESULT(static_cast<int>(NLS2_ERR_ARGUMENT));
  const int length = static_cast<int>(text.length());
  char local[kInPlaceBufferSize] = {};
  int status = ConvertStringToUTF8(fromUTF8, local, kInPlaceBufferSize - 1, text.data(), length, ccsid);
  if (status == NLS2_ERR_TARGET_FULL) {
    // At the largest input accepted, 67108864 bytes, this is 402653184, which still fits an int.
    const int room = 6 * length;
    std::unique_ptr<char[]> large(new char[static_cast<size_t>(room) + 1]());
    status = ConvertStringToUTF8(fromUTF8, large.get(), room, text.data(), length, ccsid);
    if (status == 0) text = large.get();
    return ZGT_TRACE_RESULT(status);
  }
  if (status == 0) text = local;
  return ZGT_TRACE_RESULT(status);
}

int UTF8GetLocaleDefaultCodePageID() {
  ZGT_TRACE_FUNCTION(kUnit, "UTF8GetLocaleDefaultCodePageID", ZDW_TRACE_MINOR);
  const int cached = iLocaleDefaultCodePageID.load(std::memory_order_acquire);
  // Two threads may both get past this at first; each then asks the locale and stores its answer,
  // so no lock is needed.
  if (cached != 0) return ZGT_TRACE_RESULT(cached);
  int status = 0;
  NLS2_LOCALE* locale = NLS2_GetLocale(nullptr, nullptr, 0, &status);
  if (status != 0 || locale == nullptr) {
    if (locale != nullptr) NLS2_ReleaseLocale(locale);
    ZGT_TRACE_LINE("Error: Unable to get locale object\n");
    return ZGT_TRACE_RESULT(0);
  }
  const int ccsid = NLS2_GetLocaleCodepageId(locale);
  NLS2_ReleaseLocale(locale);
  iLocaleDefaultCodePageID.store(ccsid, std::memory_order_release);
  return ZGT_TRACE_RESULT(ccsid);
}

void insertCodedCharSetId(RWCString* systemName, int ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "insertCodedCharSetId", ZDW_TRACE_PUBLIC);
  if (systemName == nullptr) return;
  // Held across the search and the append, or two threads could both miss the name and add it
  // twice.
  std::lock_guard<std::mutex> hold(codedCharSetAppend);
  std::atomic<CodedCharSetEntry*>* link = &glbCodedCharSetId;
  for (CodedCharSetEntry* entry = link->load(); entry != nullptr; entry = link->load()) {
    // The first CCSID recorded for a name stays; a later one is ignored.
    if (std::strcmp(entry->name.data(), systemName->data()) == 0) return;
    // link ends at the null pointer that closes the list, be it the head or the last entry's next,
    // so an empty list needs no case of its own.
    link = &entry->next;
  }
  auto* entry = new CodedCharSetEntry{*systemName, ccsid};
  // Release pairs with the acquire loads in findCodedCharSetId: a reader that sees the entry also
  // sees its name and CCSID.
  link->store(entry, std::memory_order_release);
  if (ZGT_TRACE_FLAGS() & RAS1_COLLECTOR) {
    ZGT_TRACE_LINE("Inserting CCSID!! Managed System is = %s. Its CCSID is = %d\n", systemName->data(), ccsid);
  }
}

int findCodedCharSetId(RWCString* systemName) {
  ZGT_TRACE_FUNCTION(kUnit, "findCodedCharSetId", ZDW_TRACE_PUBLIC);
  if (systemName == nullptr) return ZGT_TRACE_RESULT(0);
  for (CodedCharSetEntry* entry = glbCodedCharSetId.load(std::memory_order_acquire); entry != nullptr;
       entry = entry->next.load(std::memory_order_acquire)) {
    if (std::strcmp(entry->name.data(), systemName->data()) == 0) return ZGT_TRACE_RESULT(entry->ccsid);
  }
  return ZGT_TRACE_RESULT(0);
}

int createUTF8Desc(CMAttribute& attribute, char* buffer, int length) {
  ZGT_TRACE_FUNCTION(kUnit, "createUTF8Desc", ZDW_TRACE_PUBLIC);
  if (buffer == nullptr || length <= 0) return ZGT_TRACE_RESULT(0);
  std::memset(buffer, 0, static_cast<size_t>(length));
  char key[kKeyBufferSize];
  std::snprintf(key, sizeof key, "%d;", static_cast<int>(attribute.getFullAttrKey()));
  char prefix[kKeyBufferSize + 1] = {};
  if (ConvertStringToUTF8(0, prefix, kKeyBufferSize, key, static_cast<int>(std::strlen(key)), 0) != 0) {
    return ZGT_TRACE_RESULT(0);
  }
  const int n = static_cast<int>(std::strlen(prefix));
  if (n > length) {
    ZGT_TRACE_LINE("The destination buffer is too small");
    return ZGT_TRACE_RESULT(0);
  }
  std::memcpy(buffer, prefix, static_cast<size_t>(n));
  if (length > n) attribute.getValue(buffer + n, length - n, 0);
  const int text = static_cast<int>(strnlen(buffer, static_cast<size_t>(length)));
  int cut = text;
  if (isValidUTF8String(std::string(buffer + n, buffer + text).c_str()) == 0) {
    // The cut of the value broke its last character (or the value was not
    // UTF-8): the character that holds the last byte becomes blanks. The cut
    // never reaches into the key.
    const int last = text - 1;
    // With "7;a" followed by a lone C3, text is 4 and last is 3; C3 is no tail byte, so cut
    // becomes 3 and C3 is blanked.
    cut = last > 0 ? std::max(myfindUTF8Len(buffer, static_cast<unsigned>(last)), n) : n;
  }
  // The field is exactly length bytes wide and carries no terminator.
  std::memset(buffer + cut, ' ', static_cast<size_t>(length - cut));
  return ZGT_TRACE_RESULT(1);
}

// Splits at the first ';', so the value may hold more of them. The attribute is not touched until
// the key has passed every check, and a result of 0 means it is unchanged.
int getUTF8Desc(const char* text, CMAttribute& attribute, int convert, int ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "getUTF8Desc", ZDW_TRACE_PUBLIC);
  if (text == nullptr) return ZGT_TRACE_RESULT(0);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) {
    SnapHex(text, static_cast<int>(std::strlen(text)), "dump of source", nullptr, nullptr, 0);
  }
  const char* separator = std::strchr(text, ';');
  if (separator == nullptr) return ZGT_TRACE_RESULT(0);
  for (const char* p = text; p != separator; ++p) {
    if (*p < '0' || *p > '9') {
      ZGT_TRACE_LINE("The String contain invalid number");
      SnapHex(text, static_cast<int>(std::strlen(text)), "dump of original string", nullptr, nullptr, 0);
      return ZGT_TRACE_RESULT(0);
    }
  }
  char number[kKeyBufferSize + 1] = {};
  if (separator != text &&
      ConvertStringToUTF8(1, number, kKeyBufferSize, text, static_cast<int>(separator - text), 0) != 0) {
    return ZGT_TRACE_RESULT(0);
  }
  // Past 32 bits the key would be one nobody sent (held, or wrapped onto
  // another description's).
  int32_t key = 0;
  if (!CMAtoiFits(number, std::strlen(number), key)) {
    ZGT_TRACE_LINE("The String contain a number past 32 bits");
    return ZGT_TRACE_RESULT(0);
  }
  attribute.setKey(CMAttributeKey(static_cast<long>(key)));
  attribute.clearValues();
  attribute.setValue(separator + 1);
  // From UTF-8 into ccsid, cut to 64 bytes; a failed conversion leaves the value as received.
  if (convert != 0) translateAttrValue(&attribute, 0, ccsid, 1);
  return ZGT_TRACE_RESULT(1);
}

// The order of the id list decides: the first id present in the set wins, even if others are there
// too. With take set, the attribute leaves the set before it is returned.
CMAttribute* findDescAttr(CMAttributeSet* set, int take) {
  ZGT_TRACE_FUNCTION(kUnit, "findDescAttr", ZDW_TRACE_PUBLIC);
  if (set == nullptr) return nullptr;
  int count = 0;
  const int* keys = CMAttribute::getUTF8DescAttrID(count);
  for (int i = 0; i < count; ++i) {
    CMAttribute* found = set->findAttrKey(CMAttributeKey(static_cast<long>(keys[i])));
    if (found == nullptr) continue;
    if (take != 0) set->remove(found);
    return found;
  }
  return nullptr;
}

int translateAttrValue(CMAttribute* attribute, int toUTF8, int ccsid, int cut64) {
  ZGT_TRACE_FUNCTION(kUnit, "translateAttrValue", ZDW_TRACE_PUBLIC);
  if (attribute == nullptr) return ZGT_TRACE_RESULT(0);
  const int length = std::min(attribute->getValueLength(0), kValueBufferSize);
  char source[kValueBufferSize] = {};
  attribute->getValue(source, kValueBufferSize, 0);
  char target[kValueBufferSize + 1] = {};  // the extra byte keeps a full output terminated
  // toUTF8 has the opposite sense of the fromUTF8 flag, hence the swap.
  if (ConvertStringToUTF8(toUTF8 != 0 ? 0 : 1, target, kValueBufferSize, source, std::max(length, 0), ccsid) != 0) {
    return ZGT_TRACE_RESULT(0);
  }
  // Cleared only now, so a failed conversion leaves the attribute's values in place.
  attribute->clearValues();
  if (cut64 != 0 && std::strlen(target) > kDescriptionLimit) {
    SnapHex(target, static_cast<int>(std::strlen(target)), "The DESCR is too long and is truncated to 64 bytes",
            nullptr, nullptr, 0);
    target[kDescriptionLimit] = '\0';
  }
  attribute->setValue(target);
  return ZGT_TRACE_RESULT(1);
}

int isUTF8StringTail(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF ? 1 : 0; }

int isInUTF8Range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high ? 1 : 0;
}

// Each round takes one character: the lead byte fixes the allowed range of the second byte and how
// many tail bytes follow. E2 82 AC passes, since E2 asks for one more after the second byte and
// both lie in 80 to BF.
int isValidUTF8String(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "isValidUTF8String", ZDW_TRACE_PUBLIC);
  if (text == nullptr) return ZGT_TRACE_RESULT(0);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const unsigned char lead = *p++;
    if (lead <= 0x7F) continue;
    // The range of the second byte and the number of further 80-BF bytes.
    unsigned char low = 0x80, high = 0xBF;
    int more = 0;
    if (isInUTF8Range(lead, 0xC2, 0xDF)) {
      more = 0;
    } else if (lead == 0xE0) {
      // E0 with a second byte below A0 would be a longer form of a character that fits two bytes.
      low = 0xA0, more = 1;
    } else if (isInUTF8Range(lead, 0xE1, 0xEC) || isInUTF8Range(lead, 0xEE, 0xEF)) {
      more = 1;
    } else if (lead == 0xED) {
      // Above 9F lie the surrogates, D800 to DFFF, which UTF-8 may not encode.
      high = 0x9F, more = 1;
    } else if (lead == 0xF0) {
      // Below 90 the character would fit three bytes.
      low = 0x90, more = 2;
    } else if (isInUTF8Range(lead, 0xF1, 0xF3)) {
      more = 2;
    } else if (lead == 0xF4) {
      // Above 8F the code point would pass 10FFFF.
      high = 0x8F, more = 2;
    } else {
      // 80 to C1 and F5 to FF cannot start a character.
      return ZGT_TRACE_RESULT(0);
    }
    // Zero lies outside every range, so a text cut off inside a character fails at its terminator
    // and nothing after it is read.
    if (!isInUTF8Range(*p++, low, high)) return ZGT_TRACE_RESULT(0);
    for (; more > 0; --more) {
      if (!isUTF8StringTail(*p++)) return ZGT_TRACE_RESULT(0);
    }
  }
  return ZGT_TRACE_RESULT(1);
}

int myfindUTF8Len(const char* text, unsigned int index) {
  ZGT_TRACE_FUNCTION(kUnit, "myfindUTF8Len", ZDW_TRACE_PUBLIC);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("_iEnd is [%d]", static_cast<int>(index));
  // Signed, so the walk can end at -1 when every byte down to the start is a tail byte; otherwise
  // the result is the index of the byte that starts the character.
  long at = static_cast<long>(index);
  while (at >= 0 && isUTF8StringTail(static_cast<unsigned char>(text[at]))) --at;
  return ZGT_TRACE_RESULT(static_cast<int>(at));
}

// A text passes when each byte is the EBCDIC form of one of the 128 ASCII characters. The table of
// these is built on first use.
int isValidEBCDICEnglishString(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "isValidEBCDICEnglishString", ZDW_TRACE_PUBLIC);
  if (text == nullptr) return ZGT_TRACE_RESULT(0);
  if (!bInitEBCDICTable.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(ebcdicInit);
    if (!bInitEBCDICTable.load()) {
      char ascii[128];
      for (int i = 0; i < 128; ++i) ascii[i] = static_cast<char>(i);
      std::memset(ucValidEBCDIC, 0, sizeof ucValidEBCDIC);
      // 0 is failure here; the flag stays false, so the next call tries again.
      if (ConvertStringFromUTF8(reinterpret_cast<char*>(ucValidEBCDIC), 128, ascii, 128, kEBCDIC) == 0) {
        return ZGT_TRACE_RESULT(0);
      }
      bInitEBCDICTable.store(true, std::memory_order_release);
    }
  }
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (std::find(ucValidEBCDIC, ucValidEBCDIC + 128, *p) == ucValidEBCDIC + 128) return ZGT_TRACE_RESULT(0);
  }
  return ZGT_TRACE_RESULT(1);
}

// Fixed-width copy: exactly n bytes are written, filled up with blanks and without a terminator. A
// null source gives all blanks.
void UTF8StrNCopy(char* target, const char* source, int n) {
  ZGT_TRACE_FUNCTION(kUnit, "UTF8StrNCopy", ZDW_TRACE_PUBLIC);
  if (target == nullptr || n <= 0) return;
  const size_t copied = source != nullptr ? strnlen(source, static_cast<size_t>(n)) : 0;
  if (copied > 0) std::memcpy(target, source, copied);
  std::memset(target + copied, ' ', static_cast<size_t>(n) - copied);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) {
    SnapHex(target, n, "dump of output", nullptr, nullptr, 0);
    SnapHex(source, static_cast<int>(copied), "dump of input", nullptr, nullptr, 0);
  }
}

void UTF8FillTail(char* text, int n) {
  ZGT_TRACE_FUNCTION(kUnit, "UTF8FillTail", ZDW_TRACE_PUBLIC);
  if (text == nullptr || n <= 0) return;
  // The terminator itself is overwritten too; a text without one in n bytes is left as it is.
  const size_t length = strnlen(text, static_cast<size_t>(n));
  std::memset(text + length, ' ', static_cast<size_t>(n) - length);
}

// length includes the terminator, so at most length - 1 characters are copied. "a}bc" becomes
// "a}c": the '}' is kept and the b after it skipped.
void StrCopySpecString(char* target, const char* source, int length, int /*unused*/) {
  if (target == nullptr || length <= 0) return;
  int out = 0;
  if (source != nullptr) {
    for (const char* p = source; *p != '\0' && out < length - 1; ++p) {
      target[out++] = *p;
      if (*p == '}' && p[1] != '\0') ++p;  // the character after '}' is dropped, never the terminator
    }
  }
  target[out] = '\0';
}

}  // namespace zgt
