/*
 * Converts text between a CCSID and UTF-8 through the NLS2 service, finds the locale's CCSID and
 * steps over UTF-8 continuation bytes. The conversion asks for the locale's CCSID only when given
 * 0, and that lookup is cached in an atomic shared by all threads. Failures are traced and show up
 * in the return value and a zeroed destination.
 */
#include "zvx/runtime/utf8_conversion.h"

#include <atomic>
#include <cstring>

#include "agf/nls2.h"
#include "agf/ras1.h"

namespace zvx {

namespace {

constexpr int kUTF8 = 1208;
// GB 18030 is registered under two CCSIDs; the service knows it as 1392.
constexpr int kGB18030Alias = 5488;
constexpr int kGB18030 = 1392;

// The locale's CCSID, 0 until found. Every thread that finds it stores the same value.
std::atomic<int> iLocaleDefaultCodePageID{0};

}  // namespace

int ConvertStringToUTF8(int flagUTF8, char* dstBuf, int dstBufSize, const char* srcBuf, int srcBufSize, int ccsid) {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT(nullptr, "ConvertStringToUTF8");
  const uint32_t flags = RAS1_Sync(&RAS1__EPB_);
  if (dstBufSize > 0) std::memset(dstBuf, 0, static_cast<size_t>(dstBufSize));
  // Compares with the source length, not the converted one. Three 0xE9 bytes in CCSID 819 pass
  // with a destination of 3 but need 6 bytes in UTF-8, which the service then reports as an error.
  if (dstBufSize < srcBufSize) {
    if (flags & RAS1_ERROR) {
      RAS1_Printf(&RAS1__EPB_, __LINE__,
                  "Convert Error, srcBufSize is larger than dstBufSize, srcBufSize is [%d], dstBufSize is [%d],",
                  srcBufSize, dstBufSize);
    }
    return dstBufSize;
  }
  if (ccsid == 0) ccsid = UTF8GetLocaleDefaultCodePageID();
  // Comes after the locale lookup, so a locale that reports 5488 is mapped too.
  if (ccsid == kGB18030Alias) ccsid = kGB18030;

  int converted = 0;
  int error = 0;
  // The service takes the target CCSID and buffer first, then the source, so the two branches
  // differ only in which side is 1208.
  const int length = flagUTF8 == 0
                         ? NLS2_TranslateString(kUTF8, dstBuf, dstBufSize, ccsid, srcBuf, srcBufSize, &converted,
                                                nullptr, &error)
                         : NLS2_TranslateString(ccsid, dstBuf, dstBufSize, kUTF8, srcBuf, srcBufSize, &converted,
                                                nullptr, &error);
  if (error != 0) {
    if (flags & RAS1_DETAIL) {
      RAS1_Printf(&RAS1__EPB_, __LINE__, "Convert Error, the error id is %d", error);
      RAS1_Printf(&RAS1__EPB_, __LINE__, "Input Codepage ID is [%d], flagUTF8 is [%d]", ccsid, flagUTF8);
      RAS1_Dump(&RAS1__EPB_, __LINE__, srcBuf, srcBufSize, "Source");
      RAS1_Dump(&RAS1__EPB_, __LINE__, dstBuf, dstBufSize, "Target");
    }
    // A failed translation may leave partial output. It is cleared only after the dump above has
    // shown it.
    if (dstBufSize > 0) std::memset(dstBuf, 0, static_cast<size_t>(dstBufSize));
  }
  return length;
}

int UTF8GetLocaleDefaultCodePageID() {
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT(nullptr, "UTF8GetLocaleDefaultCodePageID");
  const int cached = iLocaleDefaultCodePageID.load();
  if (cached != 0) return cached;
  int rc = 0;
  NLS2_LOCALE* locale = NLS2_GetLocale(nullptr, nullptr, 0, &rc);
  if (rc != 0 || locale == nullptr) {
    if (RAS1_Sync(&RAS1__EPB_) & RAS1_ERROR) RAS1_Printf(&RAS1__EPB_, __LINE__, "Error: Unable to get locale object\n");
    if (locale != nullptr) NLS2_ReleaseLocale(locale);
    return 0;
  }
  const int ccsid = NLS2_GetLocaleCodepageId(locale);
  // A stored 0 counts as not found, so the next call asks the locale again.
  iLocaleDefaultCodePageID.store(ccsid);
  NLS2_ReleaseLocale(locale);
  return ccsid;
}

int findFirstUTF8(const char* text, unsigned len) {
  unsigned offset = 0;
  // text[len] is read as well, so it must be readable. With four 0x80 bytes and len 1, offsets 0
  // and 1 are passed and the result is 2.
  while (offset <= len) {
    const unsigned char byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80 || byte > 0xBF) break;
    ++offset;
  }
  return static_cast<int>(offset);
}

}  // namespace zvx
