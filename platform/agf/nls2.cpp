#include "agf/nls2.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first character it cannot convert, in either direction.
Converter openStrict(int ccsid) {
  if (ccsid <= 0) return nullptr;
  char name[32];
  if (ccsid == 5488)
    std::snprintf(name, sizeof name, "GB18030");
  else
    std::snprintf(name, sizeof name, "ibm-%d", ccsid);
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  if (U_FAILURE(status) || !converter) return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// The converters of one translation, kept per thread for the pairs of code
// pages last used, so a translation per row does not open two converters each
// time. Each conversion resets them before it starts.
struct ConverterPair {
  int fromCCSID = 0;
  int toCCSID = 0;
  Converter from;
  Converter to;
  bool asciiUnchanged = false;  // text of bytes below 0x80 comes out as it went in
};

// Whether a converter reads each byte below 0x80 as one character on its own,
// without shifts or escapes: a code page of one kind of table or UTF-8.
bool statelessAscii(UConverter* converter) {
  switch (ucnv_getType(converter)) {
    case UCNV_SBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_UTF8:
    case UCNV_US_ASCII:
      return true;
    default:
      return false;
  }
}

// Whether the pair turns every byte below 0x80 into itself: then a text of
// such bytes needs no conversion at all.
bool keepsAscii(ConverterPair& pair) {
  if (!statelessAscii(pair.from.get()) || !statelessAscii(pair.to.get())) return false;
  char ascii[128];
  char out[sizeof ascii * 4];
  for (int i = 0; i < 128; ++i) ascii[i] = static_cast<char>(i);
  char* end = out;
  const char* in = ascii;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_convertEx(pair.to.get(), pair.from.get(), &end, out + sizeof out, &in, ascii + sizeof ascii, nullptr,
                 nullptr, nullptr, nullptr, true, true, &status);
  return U_SUCCESS(status) && end - out == static_cast<long>(sizeof ascii) &&
         std::memcmp(out, ascii, sizeof ascii) == 0;
}

bool allAscii(const char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

// The pairs a thread keeps. A plain flag tells when the thread's cache is gone:
// a thread's objects are destroyed at exit before static ones, whose destructors
// may still translate.
constexpr size_t kPairs = 4;
thread_local bool pairCacheGone = false;
struct PairCache {
  ConverterPair pairs[kPairs];
  size_t nextSlot = 0;
  ~PairCache() { pairCacheGone = true; }
};

// The pair for fromCCSID to toCCSID, or null when either code page has no
// converter: one of the thread's cache, or own once the cache is gone.
ConverterPair* cachedPair(int fromCCSID, int toCCSID, ConverterPair& own) {
  PairCache* cache = nullptr;
  if (!pairCacheGone) {
    thread_local PairCache threadCache;
    cache = &threadCache;
    for (ConverterPair& pair : cache->pairs) {
      if (pair.from && pair.fromCCSID == fromCCSID && pair.toCCSID == toCCSID) return &pair;
    }
  }
  Converter from = openStrict(fromCCSID);
  Converter to = openStrict(toCCSID);
  if (!from || !to) return nullptr;
  ConverterPair* slot = &own;
  if (cache != nullptr) {
    slot = &cache->pairs[cache->nextSlot];
    cache->nextSlot = (cache->nextSlot + 1) % kPairs;
  }
  slot->fromCCSID = fromCCSID;
  slot->toCCSID = toCCSID;
  slot->from = std::move(from);
  slot->to = std::move(to);
  slot->asciiUnchanged = keepsAscii(*slot);
  return slot;
}

const char* processLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// The CCSID of a code-set name ("UTF-8", "ISO-8859-1"); 0 when ICU knows none.
int ccsidOfCodeset(const std::string& codeset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(codeset.c_str(), &status));
  if (U_FAILURE(status) || !converter) return 0;
  int ccsid = ucnv_getCCSID(converter.get(), &status);
  return U_FAILURE(status) || ccsid <= 0 ? 0 : ccsid;
}

void setStatus(int* status, int value) {
  if (status != nullptr) *status = value;
}

// "C", "C.<code set>" and "POSIX" name no language.
bool isUnnamed(const std::string& locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("C@") ||
         locale.starts_with("POSIX.");
}

}  // namespace

NLS2_LOCALE* NLS2_GetLocale(const char* name, const char* codeset, int kind, int* rc) {
  const bool named = name != nullptr && *name != '\0';
  std::string localeName = named ? name : processLocaleName();
  if (kind == NLS2_KIND_NAMED && !named && isUnnamed(localeName)) {
    setStatus(rc, NLS2_ERR_NO_LOCALE);
    return nullptr;
  }
  std::string set;
  if (codeset != nullptr && *codeset != '\0') {
    set = codeset;
  } else {
    size_t dot = localeName.find('.');
    if (dot != std::string::npos) set = localeName.substr(dot + 1, localeName.find('@', dot) - dot - 1);
  }
  // A locale without a code set ("C", "POSIX", "en_US") uses the Latin-1 family.
  int ccsid = set.empty() ? 819 : ccsidOfCodeset(set);
  if (ccsid == 0) {
    setStatus(rc, NLS2_ERR_CCSID);
    return nullptr;
  }
  auto* locale = new NLS2_LOCALE{};
  std::snprintf(locale->name, sizeof locale->name, "%s", localeName.c_str());
  locale->ccsid = ccsid;
  setStatus(rc, NLS2_OK);
  return locale;
}

void NLS2_ReleaseLocale(NLS2_LOCALE* locale) { delete locale; }

int NLS2_GetLocaleCodepageId(const NLS2_LOCALE* locale) { return locale != nullptr ? locale->ccsid : 0; }

int NLS2_GetLocaleNumInfo(const NLS2_LOCALE* locale, int item, int* rc) {
  if (locale == nullptr || item != NLS2_ITEM_CCSID) {
    setStatus(rc, NLS2_ERR_ARGUMENT);
    return 0;
  }
  setStatus(rc, NLS2_OK);
  return locale->ccsid;
}

int NLS2_TranslateString(int toCCSID, char* target, int targetSize, int fromCCSID,
                         const char* source, int sourceSize, int* converted, void* /*reserved*/,
                         int* error) {
  setStatus(converted, 0);
  auto fail = [&](int code) {
    if (target != nullptr && targetSize > 0) std::memset(target, 0, static_cast<size_t>(targetSize));
    setStatus(error, code);
    return 0;
  };
  if (target == nullptr || targetSize < 0 || sourceSize < 0 || (source == nullptr && sourceSize > 0))
    return fail(NLS2_ERR_ARGUMENT);
  ConverterPair own;
  ConverterPair* pair = cachedPair(fromCCSID, toCCSID, own);
  if (pair == nullptr) return fail(NLS2_ERR_CCSID);

  if (sourceSize == 0) {
    if (targetSize > 0) target[0] = '\0';
    setStatus(error, NLS2_OK);
    return 0;
  }
  int length = 0;
  if (pair->asciiUnchanged && sourceSize <= targetSize && allAscii(source, sourceSize)) {
    std::memcpy(target, source, static_cast<size_t>(sourceSize));
    length = sourceSize;
  } else {
    char* out = target;
    const char* in = source;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(pair->to.get(), pair->from.get(), &out, target + targetSize, &in,
                   source + sourceSize, nullptr, nullptr, nullptr, nullptr, true, true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) return fail(NLS2_ERR_TARGET_FULL);
    if (U_FAILURE(status)) return fail(NLS2_ERR_INVALID);
    length = static_cast<int>(out - target);
  }
  if (length < targetSize) target[length] = '\0';
  setStatus(converted, length);
  setStatus(error, NLS2_OK);
  return length;
}
