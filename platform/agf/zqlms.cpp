/*
 * Keeps up to kMaxOpen parsed catalogues in a fixed table and turns an identifier with its inserts
 * into a message for the log or a caller's buffer. Opening reads and parses into local storage
 * first, then takes the table's lock to move the result into a free slot. Writing and formatting
 * share one path: collect the inserts, copy the text out under a shared lock, format the copy. A
 * handle pairs a slot with the serial that slot was given, so closing can tell a live handle from
 * an old one.
 */
#include "agf/zqlms.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "agf/log_file.h"
#include "agf/regular_file.h"

namespace agf {
namespace {

constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxTextBytes = 512;
constexpr size_t kMaxMessages = 10000;
constexpr size_t kMaxIdLength = 16;
// The loops in validText and formatCatalogueMessage read at most two digits, so a limit above 99
// needs both changed.
constexpr int kMaxInserts = 16;
constexpr uint32_t kMaxOpen = 16;

bool validId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIdLength) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Checks the "{n}" and "{{" forms of a text.
bool validText(std::string_view text) {
  if (text.empty() || text.size() > kMaxTextBytes) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    // At "{16}" j stops on the brace, three past i, with n = 16. "{123}" stops on the 3 and is
    // refused, as are "{}", "{0}" and "{17}"; "{01}" counts as 1.
    size_t j = i + 1;
    int n = 0;
    while (j < text.size() && j - i <= 2 && text[j] >= '0' && text[j] <= '9') n = n * 10 + (text[j++] - '0');
    if (j == i + 1 || j >= text.size() || text[j] != '}' || n < 1 || n > kMaxInserts) return false;
    i = j;
  }
  return true;
}

struct OpenCatalogue {
  uint32_t serial = 0;  // 0: slot free
  CatalogueTexts texts;
};

// Guards gCatalogues and gNextSerial: shared for lookups, exclusive for opening and closing.
std::shared_mutex gCataloguesMutex;
OpenCatalogue gCatalogues[kMaxOpen];
// Starts at 1 because serial 0 marks a free slot.
uint32_t gNextSerial = 1;

// The text of a message in any open catalogue.
bool findText(const char* id, std::string* text) {
  if (id == nullptr) return false;
  std::shared_lock<std::shared_mutex> guard(gCataloguesMutex);
  // When two open catalogues hold the same identifier, the lower slot wins, which need not be the
  // one opened first.
  for (const OpenCatalogue& catalogue : gCatalogues) {
    if (catalogue.serial == 0) continue;
    auto found = catalogue.texts.find(std::string_view(id));
    if (found != catalogue.texts.end()) {
      *text = found->second;
      return true;
    }
  }
  return false;
}

// The identifier and the inserts, for a message that no catalogue has.
std::string unknownMessage(const char* id, int count, const char* const* inserts) {
  // "A1" with the inserts "x" and "y" gives "A1 - x y"; without inserts it gives "A1 -".
  std::string text = id != nullptr ? id : "";
  text += " -";
  for (int i = 0; i < count; ++i) {
    text += ' ';
    text += inserts[i] != nullptr ? inserts[i] : "";
  }
  return text;
}

// The catalogue's bytes, read only from a regular file (a FIFO put there
// would hold the agent at its start).
int readFile(const std::string& path, std::string* bytes) {
  switch (AGF_ReadFile(path.c_str(), kMaxFileBytes, bytes)) {
    case AGF_ReadStatus::kRead: return ZQLMS_SUCCESS;
    case AGF_ReadStatus::kTooLarge: return ZQLMS_SHORTAGE;
    case AGF_ReadStatus::kCannotRead: break;
  }
  return ZQLMS_NOT_THERE;
}

// Collects the variadic inserts (at most kMaxInserts are used).
std::vector<const char*> takeInserts(int count, va_list arguments) {
  // A count of zero or less gives an empty list. Callers pass on the list's size, not the original
  // count, so later indexing stays within what was collected.
  std::vector<const char*> inserts;
  for (int i = 0; i < count && i < kMaxInserts; ++i) inserts.push_back(va_arg(arguments, const char*));
  return inserts;
}

}  // namespace

int parseCatalogue(std::string_view bytes, CatalogueTexts* out) {
  if (out == nullptr) return ZQLMS_BAD_ARGUMENT;
  // On failure out may still hold the messages before the bad line, so use it only after
  // ZQLMS_SUCCESS.
  out->clear();
  if (bytes.size() > kMaxFileBytes) return ZQLMS_SHORTAGE;
  bool headerSeen = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a line end still counts; start then passes the size and ends the loop.
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return ZQLMS_PROTOCOL_ERROR;
    if (line.empty() || line[0] == '#') continue;
    // Comment lines are skipped before this test. A NUL in a text would end the string early in
    // zqlmsrm's buffer.
    if (line.find('\0') != std::string_view::npos) return ZQLMS_PROTOCOL_ERROR;
    if (!headerSeen) {
      if (line != "@catalogue 1") return ZQLMS_PROTOCOL_ERROR;
      headerSeen = true;
      continue;
    }
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return ZQLMS_PROTOCOL_ERROR;
    std::string_view id = line.substr(0, blank);
    // Only the first blank separates; further blanks belong to the text.
    std::string_view text = line.substr(blank + 1);
    if (!validId(id) || !validText(text)) return ZQLMS_PROTOCOL_ERROR;
    if (out->size() >= kMaxMessages) return ZQLMS_SHORTAGE;
    if (!out->emplace(std::string(id), std::string(text)).second) return ZQLMS_PROTOCOL_ERROR;
  }
  // An empty or comment-only file is malformed, while a header alone is a valid catalogue without
  // messages.
  if (!headerSeen) return ZQLMS_PROTOCOL_ERROR;
  return ZQLMS_SUCCESS;
}

// With id "A1", the text "a {1} of {{2}" and one insert "x", the result is "A1 - a x of {2}".
// Inserts are not scanned again, so braces inside them stay as they are. The array must hold count
// entries and may be null when count is 0.
std::string formatCatalogueMessage(std::string_view id, std::string_view text, int count,
                                   const char* const* inserts) {
  std::string result(id);
  result += " - ";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      result += '{';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int n = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i <= 2) n = n * 10 + (text[j++] - '0');
    if (j < text.size() && text[j] == '}' && n >= 1) {
      if (n <= count && inserts[n - 1] != nullptr) result += inserts[n - 1];
      i = j;
    } else {
      result += text[i];  // not a valid form (the parser refuses these)
    }
  }
  return result;
}

}  // namespace agf

int zqlmsom(const char* fileName, int nameLength, ZQLMS_HANDLE* handle) {
  if (fileName == nullptr || handle == nullptr || nameLength <= 0) return ZQLMS_BAD_ARGUMENT;
  // The name need not be terminated: strnlen stops at a NUL or after nameLength bytes.
  const std::string path(fileName, strnlen(fileName, static_cast<size_t>(nameLength)));
  std::string bytes;
  int status = agf::readFile(path, &bytes);
  if (status != ZQLMS_SUCCESS) return status;
  agf::CatalogueTexts texts;
  status = agf::parseCatalogue(bytes, &texts);
  if (status != ZQLMS_SUCCESS) return status;
  // Locked only now, so that lookups do not wait for file reading and parsing.
  std::unique_lock<std::shared_mutex> guard(agf::gCataloguesMutex);
  for (uint32_t slot = 0; slot < agf::kMaxOpen; ++slot) {
    agf::OpenCatalogue& catalogue = agf::gCatalogues[slot];
    if (catalogue.serial != 0) continue;
    catalogue.serial = agf::gNextSerial++;
    // After the highest serial the counter wraps to 0, which would make a filled slot look free.
    if (agf::gNextSerial == 0) agf::gNextSerial = 1;
    catalogue.texts = std::move(texts);
    handle->slot = slot;
    handle->serial = catalogue.serial;
    return ZQLMS_SUCCESS;
  }
  return ZQLMS_SHORTAGE;
}

int zqlmscm(ZQLMS_HANDLE* handle) {
  if (handle == nullptr || handle->slot >= agf::kMaxOpen) return ZQLMS_BAD_ARGUMENT;
  std::unique_lock<std::shared_mutex> guard(agf::gCataloguesMutex);
  agf::OpenCatalogue& catalogue = agf::gCatalogues[handle->slot];
  // If a slot was closed under serial 5 and refilled under 9, the old handle no longer matches.
  // The test for 0 stops a zeroed handle from matching a free slot.
  if (catalogue.serial == 0 || catalogue.serial != handle->serial) return ZQLMS_BAD_ARGUMENT;
  catalogue.serial = 0;
  catalogue.texts.clear();
  return ZQLMS_SUCCESS;
}

int zqlmswm(const char* id, int count, ...) {
  va_list arguments;
  va_start(arguments, count);
  std::vector<const char*> inserts = agf::takeInserts(count, arguments);
  va_end(arguments);
  const int used = static_cast<int>(inserts.size());
  std::string text;
  const bool found = agf::findText(id, &text);
  std::string message = found ? agf::formatCatalogueMessage(id, text, used, inserts.data())
                              : agf::unknownMessage(id, used, inserts.data());
  // The line end is added after printableText, which would blank it as a control character.
  agf::appendLogLine("AGF_MESSAGE_LOG", agf::logTimeStamp() + agf::printableText(message) + "\n", true);
  return found ? ZQLMS_SUCCESS : ZQLMS_NOT_THERE;
}

int zqlmsrm(const char* id, ZQLMS_BUFFER* text, ZQLMS_BUFFER* second, int count, ...) {
  // Done before the check of text, so the second buffer is emptied even when the call is refused.
  if (second != nullptr && second->text != nullptr && second->length > 0) second->text[0] = '\0';
  if (text == nullptr || text->text == nullptr || text->length == 0) return ZQLMS_BAD_ARGUMENT;
  va_list arguments;
  va_start(arguments, count);
  std::vector<const char*> inserts = agf::takeInserts(count, arguments);
  va_end(arguments);
  const int used = static_cast<int>(inserts.size());
  std::string catalogueText;
  const bool found = agf::findText(id, &catalogueText);
  std::string message = found ? agf::formatCatalogueMessage(id, catalogueText, used, inserts.data())
                              : agf::unknownMessage(id, used, inserts.data());
  // The length check above keeps length - 1 from going below zero. With length 8 and a message of
  // 20 bytes, 7 are copied and the NUL goes to index 7.
  const size_t n = std::min(message.size(), static_cast<size_t>(text->length - 1));
  std::memcpy(text->text, message.data(), n);
  text->text[n] = '\0';
  return found ? ZQLMS_SUCCESS : ZQLMS_NOT_THERE;
}
