// National language support: the process locale and code-page conversion
// between coded character set ids (CCSIDs), on ICU converters.
//
// A CCSID n is ICU's converter "ibm-n" (1208 UTF-8, 1200 and 13488 UTF-16
// big-endian, 819 ISO 8859-1, 367 ASCII, 37, 500 and 1047 EBCDIC, 437 and 850
// PC code pages, 1392 GB 18030, ...), except 5488, which is GB 18030 as 1392.
#pragma once

#include <cstdint>

// Locale items of NLS2_GetLocaleNumInfo.
enum : int {
  NLS2_ITEM_CCSID = 9,  // the locale's code page
};

// Status values of the calls.
enum : int {
  NLS2_OK = 0,
  NLS2_ERR_ARGUMENT = 1,      // null buffer, negative size, unknown item
  NLS2_ERR_NO_LOCALE = 2,     // kind NLS2_KIND_NAMED: the process runs under no named locale
  NLS2_ERR_CCSID = 4,         // no converter for a CCSID / locale code set
  NLS2_ERR_INVALID = 8,       // input not valid in its code page, or a character
                              // the target code page cannot hold
  NLS2_ERR_TARGET_FULL = 15,  // the converted text does not fit the target
};

// The locale record: its name and its CCSID.
struct NLS2_LOCALE {
  char name[64];
  int32_t ccsid;
};

// Kinds of NLS2_GetLocale.
enum : int {
  NLS2_KIND_NAMED = 6,  // only a named locale: none for "C", "C.<code set>", "POSIX" or no setting
};

// The locale named by name (e.g. "en_US.UTF-8"), or the process locale when name
// is null or empty (LC_ALL, then LC_CTYPE, then LANG; unset, "C" and "POSIX"
// give 819). codeset, when given, overrides the code set of the name. With kind
// NLS2_KIND_NAMED and no name, a process without a named locale gets none
// (NLS2_ERR_NO_LOCALE); other kinds are not used. Returns a new record, or null
// with *rc != 0. Release with NLS2_ReleaseLocale.
NLS2_LOCALE* NLS2_GetLocale(const char* name, const char* codeset, int kind, int* rc);
void NLS2_ReleaseLocale(NLS2_LOCALE* locale);

// The locale's CCSID; 0 for a null locale.
int NLS2_GetLocaleCodepageId(const NLS2_LOCALE* locale);
// A numeric item of the locale (NLS2_ITEM_CCSID); 0 with *rc != 0 when unknown.
int NLS2_GetLocaleNumInfo(const NLS2_LOCALE* locale, int item, int* rc);

// Converts sourceSize bytes at source from fromCCSID into target (targetSize
// bytes) in toCCSID. Returns the converted length, also stored in *converted
// (may be null); a terminating NUL follows when there is room. On any failure
// *error (may be null) is not 0, the whole target is zeroed and 0 is returned:
// nothing is ever substituted for an unconvertible character. reserved is not used.
int NLS2_TranslateString(int toCCSID, char* target, int targetSize, int fromCCSID,
                         const char* source, int sourceSize, int* converted,
                         void* reserved, int* error);
