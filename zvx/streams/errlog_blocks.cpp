// The message blocks of the error log: the block grammar, the section headings in
// the log's language, the involved object and the filling of a sample.
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/utf8_conversion.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/errlog_line_reader.h"

namespace zvx {
namespace {

TracePoint kScan = RAS1_POINT("zvxerrlog", "ErrLogCollector::scanMessages");
TracePoint kHeadings = RAS1_POINT("zvxerrlog", "ErrLogCollector::getLocaleInfo_NLS2");

// Character counts without the NUL; the buffers in scanBlock add one for it.
constexpr size_t kMsgIdLength = 10, kMsgTextLength = 128, kSectionLength = 512, kInvolvedLength = 64;

// Section headings by language and country ("*" any country, "" none); an action
// heading given as UTF-16LE text is converted into the default code page.
struct LocalHeadings {
  const char* language;
  const char* country;
  const char* explanation;
  // Null when the heading is given as UTF-16LE instead; setLocalHeadings chooses between the two
  // by this test.
  const char* action;
  const char* actionUtf16le;  // with its byte count
  // The count is needed because UTF-16 text can hold zero bytes, as at the end of kKoreanAction,
  // where strlen would stop early. Its 6 bytes are three units.
  int actionUtf16leBytes;
};
// 조치: and 解決法： as UTF-16LE.
constexpr char kKoreanAction[] = "\x70\xC8\x58\xCE\x3A\x00";
constexpr char kTaiwanAction[] = "\xE3\x89\x7A\x6C\xD5\x6C\x1A\xFF";
// The search takes the first row that fits, so a "*" row must stand after any row for a single
// country of the same language. Headings are compared with the log byte by byte, so the bytes of a
// row must be in the code page of the log.
constexpr LocalHeadings kLocalHeadings[] = {
    {"DE", "*", "\x45\x52\x4B\x4C\xC4\x52\x55\x4E\x47\x3A", "AKTION:", nullptr, 0},
    {"ES", "*", "\x45\x58\x50\x4C\x49\x43\x41\x43\x49\xE0\x4E\x3A", "\x41\x43\x43\x49\xE0\x4E\x3A", nullptr, 0},
    {"FR", "*", "EXPLICATION :", "ACTION :", nullptr, 0},
    {"HU", "*", "\x4D\x41\x47\x59\x41\x52\xB5\x5A\x41\x54\x3A", "\x54\x45\x45\x4E\x44\x8A\x3A", nullptr, 0},
    {"IT", "*", "SPIEGAZIONE:", "AZIONE:", nullptr, 0},
    {"JA", "JP", "\x90\xE0\x96\xBE\x3A", "\x8F\x88\x92\x75\x3A", nullptr, 0},
    {"JA", "", "\xC0\xE2\xCC\xC0\x3A", "\xBD\xE8\xC3\xD6\x3A", nullptr, 0},
    {"KO", "*", "\xBC\xB3\xB8\xED\x3A", nullptr, kKoreanAction, 6},
    {"PT", "*", "\x45\x58\x50\x4C\x49\x43\x41\x80\xC7\x4F\x3A", "\x41\x80\xC7\x4F\x3A", nullptr, 0},
    {"RU", "*", "\x8E\xA1\xEA\xEF\xE1\xAD\xA5\xAD\xA8\xA5\x3A", "\x84\xA5\xA9\xE1\xE2\xA2\xA8\xA5\x3A", nullptr, 0},
    {"ZH", "CN", "\xCB\xB5\xC3\xF7\xA3\xBA", "\xB2\xD9\xD7\xF7\xA3\xBA", nullptr, 0},
    {"ZH", "TW", "\xBB\xA1\xA9\xFA\xA1\x47", nullptr, kTaiwanAction, 8},
};

// Stops at the NUL of a line shorter than three characters, so short and empty lines need no
// length check.
bool startsWithDashes(const char* line) { return std::strncmp(line, "---", 3) == 0; }

// Copies text into a field of `capacity` characters (plus NUL), cut to fit.
void copyCut(char* field, size_t capacity, const char* text) {
  // Reads at most `capacity` characters, so the source needs no NUL within that range;
  // parseMessageLine uses this to cut the id out of the middle of a line. The field itself needs
  // capacity + 1 bytes.
  size_t length = strnlen(text, capacity);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// Adds one blank and the line while the text holds at most `room` characters; the
// text never grows beyond `capacity`.
void appendLine(char* text, size_t capacity, size_t room, const char* line) {
  size_t length = std::strlen(text);
  // Callers pass capacity - 2, which leaves space for the blank and at least one character. With
  // capacity 128 and 126 characters present, the blank goes to index 126, one character to 127 and
  // the NUL to 128; with 127 present the line is dropped.
  if (length > room) return;
  text[length++] = ' ';
  copyCut(text + length, capacity - length, line);
}

// "ID : text": the id (cut to 10 characters) and the text (cut to 128); false when
// the line has another form.
bool parseMessageLine(const char* line, char* msgId, char* msgText) {
  // "ABC1234: Text" gives an id length of 7. A line that starts with a blank or a colon gives 0
  // and is refused, as is "two words: x", where a letter and not a colon follows the first blank.
  size_t idLength = std::strcspn(line, ": \t");
  const char* p = line + idLength;
  while (*p == ' ' || *p == '\t') ++p;
  if (idLength == 0 || *p != ':') return false;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  // An id with nothing but blanks after its colon is refused as well.
  if (*p == '\0') return false;
  copyCut(msgId, std::min(idLength, kMsgIdLength), line);
  copyCut(msgText, kMsgTextLength, p);
  return true;
}

}  // namespace

int ErrLogCollector::isEndOfField(const char* line, const char* heading) const {
  return std::strcmp(line, heading) == 0 ? 1 : 0;
}

// When the date did not come from the locale, the heading passed in is ignored, so the explanation
// and the action test give the same answer. scanBlock then tells the two headings apart only by
// the order in which they appear.
int ErrLogCollector::isEndOfField_NLS2(const char* line, int lineLength, const char* heading,
                                       int headingLength) const {
  // Only the start of the line has to match, so trailing blanks do no harm here, unlike in
  // isEndOfField. An empty heading must be ruled out first, because memcmp over zero bytes would
  // match every line.
  if (dateFromLocale_ == 1)
    return headingLength > 0 && lineLength >= headingLength && std::memcmp(line, heading, headingLength) == 0;
  // The date was not understood in the log's locale, so neither is its language:
  // any short line that ends in a colon is taken for the heading.
  return lineLength > 0 && lineLength <= 23 && line[lineLength - 1] == ':';
}

// Without a locale only the whole fixed tag counts. With one, the fixed tag is still accepted
// beside the local one.
bool ErrLogCollector::isExplanHeading(const char* line, size_t length) const {
  if (nlsLocale_ == nullptr) return isEndOfField(line, explanTag_) == 1;
  int n = static_cast<int>(length);
  return isEndOfField_NLS2(line, n, explanTag_, static_cast<int>(std::strlen(explanTag_))) == 1 ||
         (localExplanTag_[0] != '\0' &&
          isEndOfField_NLS2(line, n, localExplanTag_, static_cast<int>(std::strlen(localExplanTag_))) == 1);
}

// The local tag is also empty when the conversion of a UTF-16LE heading failed; the fixed tag is
// then the only one compared.
bool ErrLogCollector::isActionHeading(const char* line, size_t length) const {
  if (nlsLocale_ == nullptr) return isEndOfField(line, actionTag_) == 1;
  int n = static_cast<int>(length);
  return isEndOfField_NLS2(line, n, actionTag_, static_cast<int>(std::strlen(actionTag_))) == 1 ||
         (localActionTag_[0] != '\0' &&
          isEndOfField_NLS2(line, n, localActionTag_, static_cast<int>(std::strlen(localActionTag_))) == 1);
}

void ErrLogCollector::scanInvolvedObj(const char* text, const char* explanation, char* out, int capacity) const {
  // Gives an empty result on the early returns and supplies the NUL after the copy.
  std::memset(out, 0, static_cast<size_t>(capacity));
  const char* open = std::strchr(text, '\'');
  // The explanation is searched only when the message text has no quote at all. A text with a
  // single unpaired quote gives an empty result without a look at the explanation.
  if (open == nullptr) open = std::strchr(explanation, '\'');
  if (open == nullptr) return;
  const char* close = std::strchr(open + 1, '\'');
  if (close == nullptr) return;
  // For "Channel 'CH1' ended" the distance between the quotes gives 3; longer names are cut to 64
  // or to the size of the output, keeping one byte for the NUL.
  size_t length = std::min({static_cast<size_t>(close - open - 1), kInvolvedLength, static_cast<size_t>(capacity - 1)});
  std::memcpy(out, open + 1, length);
}

// The quote is a single byte in every code page the log is written in, so the
// locale variant finds the object by the same rule.
void ErrLogCollector::scanInvolvedObj_NLS2(const char* text, const char* explanation, char* out, int capacity) const {
  scanInvolvedObj(text, explanation, out, capacity);
}

// Returns the number of bytes written, or 0 with an empty output on any failure, including a
// missing converter_.
int ErrLogCollector::ConvertUtf16leToNative(char* out, int capacity, const char* utf16le, int bytes) const {
  std::memset(out, 0, static_cast<size_t>(capacity));
  UErrorCode status = U_ZERO_ERROR;
  UConverter* utf16 = ucnv_open("UTF-16LE", &status);
  if (U_FAILURE(status) || utf16 == nullptr || converter_ == nullptr) {
    if (utf16 != nullptr) ucnv_close(utf16);
    return 0;
  }
  UChar text[100];
  // Text of more than 100 units sets a failure status, which skips the second conversion and ends
  // in the error branch below.
  int32_t units = ucnv_toUChars(utf16, text, 100, utf16le, bytes, &status);
  ucnv_close(utf16);
  int32_t written = 0;
  // Offers one byte less than the buffer has. A result that fills all of it yields only an ICU
  // warning about the absent NUL, not a failure, and the terminator is then stored in the byte
  // held back.
  if (U_SUCCESS(status)) written = ucnv_fromUChars(converter_, out, capacity - 1, text, units, &status);
  if (U_FAILURE(status) || written >= capacity) {
    std::memset(out, 0, static_cast<size_t>(capacity));
    return 0;
  }
  out[written] = '\0';
  return written;
}

void ErrLogCollector::setLocalHeadings(const char* language, const char* country) {
  // Cleared first, so a language or country without a row leaves both local headings empty, and
  // the heading tests then skip them.
  std::memset(localExplanTag_, 0, sizeof localExplanTag_);
  std::memset(localActionTag_, 0, sizeof localActionTag_);
  for (const LocalHeadings& h : kLocalHeadings) {
    // Both codes are compared exactly, in upper case. The row with country "" fits only an empty
    // country and is no wildcard.
    if (std::strcmp(language, h.language) != 0 || (std::strcmp(h.country, "*") != 0 && std::strcmp(country, h.country) != 0))
      continue;
    copyCut(localExplanTag_, sizeof localExplanTag_ - 1, h.explanation);
    if (h.action != nullptr) copyCut(localActionTag_, sizeof localActionTag_ - 1, h.action);
    else ConvertUtf16leToNative(localActionTag_, sizeof localActionTag_, h.actionUtf16le, h.actionUtf16leBytes);
    break;
  }
  TracePrintf(kHeadings, kTraceFlow, "Headings for %s_%s: \"%s\" \"%s\"\n", language, country, localExplanTag_,
              localActionTag_);
}

void ErrLogCollector::fillUtf8Copies(ErrorLogSample& sample, const char* text, const char* explanation,
                                     const char* action) const {
  int rc = 0;
  int ccsid = NLS2_GetLocaleNumInfo(nlsLocale_, 9, &rc);
  if (rc != 0) TracePrintf(kScan, kTraceError, "Code page of the locale not known, rc %d\n", rc);
  char utf8[1089];
  // Each call writes over the same buffer, so a result holds only until the next call; that is why
  // every conversion has a statement of its own.
  auto convert = [&](const char* source) {
    // Index 1088 lies beyond the length handed to the conversion, so the buffer ends in a NUL even
    // if all 1088 bytes are used.
    utf8[1088] = '\0';
    ConvertStringToUTF8(0, utf8, 1088, source, static_cast<int>(std::strlen(source)), ccsid);
    return utf8;
  };
  sample.setuMsgText(convert(text));
  sample.setuExplan(convert(explanation));
  sample.setuUserAction(convert(action));
}

void ErrLogCollector::scanMessages(FILE* file) {
  if (std::fseek(file, readOffset_, SEEK_SET) != 0)
    TracePrintf(kScan, kTraceError, "Seek to offset %ld failed\n", readOffset_);
  // The reader counts its offsets from the real position, which differs from readOffset_ if the
  // seek failed; readOffset_ is the fallback when the position cannot be had.
  long start = std::ftell(file);
  ErrLogLineReader reader(file, start < 0 ? readOffset_ : start);
  // A stopping agent ends the read between two blocks; the next read goes on
  // from the last whole block.
  while (!MAGFExceptionHandler::Get()->IsShutdown() && scanBlock(reader)) {
  }
  if (reader.error() != 0) TracePrintf(kScan, kTraceError, "Read error, errno %d\n", reader.error());
}

// Returns true once a block has been consumed, whether reported or skipped, and false when the
// input ends first. On false readOffset_ is unchanged, so a block still being written is read
// again from its start by the next scan.
bool ErrLogCollector::scanBlock(ErrLogLineReader& reader) {
  const bool plain = nlsLocale_ == nullptr;
  const char* line;
  char timestamp[17] = {};
  char trimmed[ErrLogLineReader::kCapacity + 1];
  // Passes over everything up to a line that reads as a date; the date functions return 0 on
  // success and fill the timestamp.
  for (;;) {
    if ((line = reader.next()) == nullptr) return false;
    size_t length = reader.length();
    while (length > 1 && (line[length - 1] == ' ' || line[length - 1] == '\t')) --length;
    std::memcpy(trimmed, line, length);
    trimmed[length] = '\0';
    if ((plain ? getDateTime(trimmed, timestamp) : getDateTime_NLS2(trimmed, timestamp)) == 0) break;
  }

  char msgId[kMsgIdLength + 1] = {}, msgText[kMsgTextLength + 1] = {};
  if ((line = reader.next()) == nullptr) return false;
  if (!parseMessageLine(line, msgId, msgText)) {
    // Skipped once it is complete; stopping here would lose every later block of the file.
    TracePrintf(kScan, kTraceError, "Message line of the wrong form, block skipped: %s\n", line);
    while ((line = reader.next()) != nullptr)
      if (startsWithDashes(line)) {
        // A skipped block moves the offset too, otherwise each scan would come back to it.
        readOffset_ = reader.offset();
        return true;
      }
    return false;
  }
  for (;;) {
    if ((line = reader.next()) == nullptr) return false;
    if (isExplanHeading(line, reader.length())) break;
    // Lines between the message line and the explanation heading are continuations of the message
    // text.
    appendLine(msgText, kMsgTextLength, kMsgTextLength - 2, line);
  }

  char explanation[kSectionLength + 1] = {}, action[kSectionLength + 1] = {};
  // Stays false when dashes follow the explanation directly; the action loop is then not entered,
  // and the action remains empty.
  bool hasAction = false;
  for (bool first = true;; first = false) {
    if ((line = reader.next()) == nullptr) return false;
    if (isActionHeading(line, reader.length())) {
      hasAction = true;
      break;
    }
    if (startsWithDashes(line)) break;
    // The first line is copied rather than appended, since appendLine would put a blank in front
    // of it.
    if (first) copyCut(explanation, kSectionLength, line);
    else appendLine(explanation, kSectionLength, kSectionLength - 2, line);
  }
  for (bool first = true; hasAction; first = false) {
    if ((line = reader.next()) == nullptr) return false;
    if (startsWithDashes(line)) break;
    if (first) copyCut(action, kSectionLength, line);
    else appendLine(action, kSectionLength, kSectionLength - 2, line);
  }
  // Reached only after the closing dashes were read, so a block counts as done only when it is
  // whole.
  readOffset_ = reader.offset();

  char involved[kInvolvedLength + 1];
  if (plain || dateFromLocale_ == 0) scanInvolvedObj(msgText, explanation, involved, sizeof involved);
  else scanInvolvedObj_NLS2(msgText, explanation, involved, sizeof involved);
  auto sample = std::make_unique<ErrorLogSample>();
  sample->setLogDateTime(timestamp);
  // The UTF-8 copies are made from the fields as already cut to their limits, not from the full
  // lines of the log.
  if (!plain) fillUtf8Copies(*sample, msgText, explanation, action);
  sample->setMsgId(msgId);
  sample->setMsgText(msgText);
  sample->setExplan(explanation);
  sample->setUserAction(action);
  sample->setInvolvedObj(involved);
  // The pointer owns the sample while it is being filled and gives it up only in this call.
  insertSample(sample.release());
  return true;
}

}  // namespace zvx
