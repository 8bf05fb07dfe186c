// Conversion between a coded character set (CCSID) and UTF-8 (1208) through
// the framework's translation service, and character boundaries in UTF-8 text.
#pragma once

namespace zvx {

// Converts srcBufSize bytes at srcBuf into dstBuf (dstBufSize bytes, zero-filled
// first). flagUTF8 0: from ccsid into UTF-8; otherwise from UTF-8 into ccsid.
// ccsid 0 is the process locale's. Returns the converted length as the service
// reports it (0 and an all-zero destination on a translation error), or
// dstBufSize, converting nothing, when the destination is smaller than the source.
int ConvertStringToUTF8(int flagUTF8, char* dstBuf, int dstBufSize, const char* srcBuf, int srcBufSize, int ccsid);

// The CCSID of the process locale, found once and cached; 0 when the locale
// cannot be obtained (asked again next time).
int UTF8GetLocaleDefaultCodePageID();

// The offset of the first byte among the first len + 1 bytes of text that is
// not a UTF-8 continuation byte (0x80 to 0xBF); len + 1 when all of them are.
int findFirstUTF8(const char* text, unsigned len);

}  // namespace zvx
