// What the files of ZBN_SelfDiscovery share: the trace unit, the messages,
// bounded copies into fixed fields and small file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "agf/ras1.h"

namespace zbn::discovery {

// The trace point of the unit "zbnasdsc" (one per file).
#define ZBN_DISCOVERY_TRACE(function) RAS1_EPB{__FILE__, "zbnasdsc", function}

// Copies src into a field of width bytes, cut to width - 1 characters.
// Copies src into the width bytes of field, terminated; a longer text is cut
// at a UTF-8 character boundary.
void copyField(char* field, size_t width, const char* src);
// Converts a text of the local code page into a UTF-8 field of width bytes.
void toUTF8(char* field, size_t width, const char* native);
// Writes a catalogue message with the key and inserts (types s and i).
template <class... Inserts>
void logMessage(const char* key, int productEvent, int universalLog, int number, const char* types,
                Inserts... inserts);
bool isDirectory(const std::string& path);
// At most limit bytes of a file; false when it cannot be opened, is not a
// regular file (a FIFO or a device would hold the reader) or a read fails.
bool readFile(const std::string& path, size_t limit, std::string* text);
// A registry value's word as a number: its leading decimal digits, 0 when it
// does not start with one ("12abc" 12, "-5" 0, ""); a number past 32 bits is
// held at 2147483647 rather than wrapped.
int32_t decimalValue(const char* word);

}  // namespace zbn::discovery

#include "zbn/runtime/logger.h"

namespace zbn::discovery {

template <class... Inserts>
void logMessage(const char* key, int productEvent, int universalLog, int number, const char* types,
                Inserts... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, productEvent, universalLog, number, types, inserts...);
}

}  // namespace zbn::discovery
