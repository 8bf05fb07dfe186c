/*
 * Builds message blocks and appends them to a size-limited log file. The errlog functions word the
 * entries, body and dateLine turn an entry into text, and append writes it and rotates once the
 * file has reached its limit. The public writers take mutex_ before they call append, which relies
 * on the caller holding it and therefore calls rotateLocked, not rotate. The same mutex guards the
 * limit and the unfinished rest that writePartial leaves for finish. applyErrorLogControl parses a
 * text command into one of these calls, and logChannelTransition turns a status change into an
 * entry.
 */
#include "vx/qm/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "clock/clock.h"
#include "vx/messages.h"

namespace vx::qm {
namespace {

constexpr size_t kLineWidth = 75;
const std::string kClosingLine(79, '-');

// Section headings of the translated logs, by language and country ("*" any country,
// "" none). The bytes are those of each language's usual code page.
struct Headings {
  const char* language;
  const char* country;
  const char* explanation;
  const char* action;
};
// The first matching row wins. JA has no "*" row, so ja_JP and plain ja each find their own bytes,
// while ja_US finds none and keeps the English headings.
constexpr Headings kHeadings[] = {
    {"DE", "*", "ERKL\xC4RUNG:", "AKTION:"},
    {"ES", "*", "EXPLICACI\xE0N:", "ACCI\xE0N:"},
    {"FR", "*", "EXPLICATION :", "ACTION :"},
    {"HU", "*", "MAGYAR\xB5ZAT:", "TEEND\x8A:"},
    {"IT", "*", "SPIEGAZIONE:", "AZIONE:"},
    {"JA", "JP", "\x90\xE0\x96\xBE:", "\x8F\x88\x92\x75:"},
    {"JA", "", "\xC0\xE2\xCC\xC0:", "\xBD\xE8\xC3\xD6:"},
    {"KO", "*", "\xBC\xB3\xB8\xED:", "\xEC\xA1\xB0\xEC\xB9\x98:"},
    {"PT", "*", "EXPLICA\x80\xC7O:", "A\x80\xC7O:"},
    {"RU", "*", "\x8E\xA1\xEA\xEF\xE1\xAD\xA5\xAD\xA8\xA5:", "\x84\xA5\xA9\xE1\xE2\xA2\xA8\xA5:"},
    {"ZH", "CN", "\xCB\xB5\xC3\xF7\xA3\xBA", "\xB2\xD9\xD7\xF7\xA3\xBA"},
    {"ZH", "TW", "\xBB\xA1\xA9\xFA\xA1\x47", "\xE8\xA7\xA3\xE6\xB1\xBA\xE6\xB3\x95\xEF\xBC\x9A"},
};

std::string upper(const char* text) {
  // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
  // can hold.
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Words of text in lines of at most kLineWidth characters (a longer word stands alone).
std::string wrapped(const std::string& text) {
  std::string out, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      std::string word = text.substr(at, end - at);
      // The 1 is the joining space: after 70 characters a word of 4 still fits (75), a word of 5
      // makes 76 and starts a new line.
      if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) out += line + "\n", line.clear();
      line += (line.empty() ? "" : " ") + word;
    }
    // A run of spaces gives empty words, which are skipped, so the output has single spaces
    // between words.
    at = end + 1;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// An entry whose id and text come from the stand-in's message catalogue.
ErrorLogEntry entry(msg::Id id, std::initializer_list<std::string_view> args, std::string explanation,
                    std::string action) {
  // The catalogue text must contain ": ", since the first one separates id and text: "AVX1001:
  // Queue manager QM1 is serving applications." gives the id "AVX1001" and the rest as text.
  std::string line = msg::text(id, args);
  size_t colon = line.find(": ");
  return ErrorLogEntry{line.substr(0, colon), line.substr(colon + 2), std::move(explanation), std::move(action)};
}

// The phrase brings its own leading space, so the message reads correctly with a connection ("is
// starting for connection 10.0.0.1.") and without one ("is starting.").
std::string forConnection(const std::string& connection) {
  return connection.empty() ? "" : " for connection " + connection;
}

}  // namespace

namespace errlog {
ErrorLogEntry qmgrStarted(const std::string& qmgr) {
  return entry(msg::kQMgrStarted, {qmgr},
               "The queue manager '" + qmgr + "' loaded its objects and accepts connections.", "None.");
}
ErrorLogEntry qmgrEnded(const std::string& qmgr) {
  return entry(msg::kQMgrEnded, {qmgr}, "The queue manager '" + qmgr + "' was asked to end and has ended.",
               "None.");
}
ErrorLogEntry qmgrLoadFailed(const std::string& qmgr, const std::string& error) {
  return entry(msg::kQMgrNotLoaded, {qmgr, error},
               "The object definitions of the queue manager '" + qmgr + "' could not be read.",
               "Repair or restore the definitions file, then start the queue manager again.");
}
ErrorLogEntry qmgrNotDurable(const std::string& qmgr) {
  return entry(msg::kQMgrNotDurable, {qmgr, "its definitions and messages"},
               "The queue manager '" + qmgr + "' could not write its state to disk when it ended.",
               "Make room on the disk of the queue manager's data directory.");
}
ErrorLogEntry commandServerStarted(const std::string& qmgr) {
  return entry(msg::kCommandServerStarted, {qmgr},
               "The command server reads requests from SYSTEM.ADMIN.COMMAND.QUEUE.", "None.");
}
ErrorLogEntry commandServerEnded(const std::string& qmgr) {
  return entry(msg::kCommandServerEnded, {qmgr}, "The command server no longer reads requests.", "None.");
}
ErrorLogEntry channelStarted(const std::string& channel, const std::string& connection) {
  return entry(msg::kChannelStarting, {channel, forConnection(connection)},
               "An instance of the channel '" + channel + "' started.", "None.");
}
ErrorLogEntry channelEnded(const std::string& channel, const std::string& connection) {
  return entry(msg::kChannelEnded, {channel, forConnection(connection)},
               "An instance of the channel '" + channel + "' ended.", "None.");
}
ErrorLogEntry repliesNotDelivered(int count, const std::string& replyQueue, VXLONG reason,
                                  const std::string& deadLetterQueue, VXLONG deadLetterReason) {
  const std::string n = std::to_string(count), why = std::to_string(reason);
  if (deadLetterReason == 0)
    return entry(msg::kRepliesDeadLettered, {n, replyQueue, why, deadLetterQueue},
                 "The command server could not put replies on the reply queue '" + replyQueue +
                     "'. Each was put on the dead-letter queue behind a dead-letter header that gives the reason.",
                 "Make sure the requester reads its reply queue, or give the queue a larger maximum depth.");
  return entry(msg::kRepliesDiscarded, {n, replyQueue, why, std::to_string(deadLetterReason)},
               "The command server could not put replies on the reply queue '" + replyQueue +
                   "', nor on the dead-letter queue '" + deadLetterQueue + "'.",
               "Make sure the requester reads its reply queue, and that the queue manager has a dead-letter queue "
               "with room.");
}
}  // namespace errlog

ErrorLog::ErrorLog(std::string errorDir) : dir_(std::move(errorDir)) {}

std::string ErrorLog::body(const ErrorLogEntry& e, const std::string& explanationHeading,
                           const std::string& actionHeading) {
  // Only the text is wrapped, not the id in front of it, so the first line can exceed kLineWidth
  // by the id and two characters. wrapped ends its last line itself, which is why the single "\n"
  // after the text yields a blank line and none is added before the action heading.
  return e.id + ": " + wrapped(e.text) + "\n" + explanationHeading + "\n" + wrapped(e.explanation) + actionHeading +
         "\n" + wrapped(e.action) + kClosingLine + "\n";
}

std::string ErrorLog::dateLine() const {
  std::time_t now = agf::nowSeconds();
  std::tm tm{};
  // localtime_r fills a local struct, so callers need not hold the mutex; the stamp is in the
  // process's local time zone, with 18:53:18 shown as 06:53:18 PM.
  localtime_r(&now, &tm);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%m/%d/%Y %I:%M:%S %p", &tm);
  return std::string(stamp) + " - Process(" + std::to_string(getpid()) + ") Program(avxzxma0)\n";
}

bool ErrorLog::write(const ErrorLogEntry& e) {
  std::lock_guard<std::mutex> lock(mutex_);
  return append(dateLine() + body(e, "EXPLANATION:", "ACTION:"));
}

bool ErrorLog::writeLocalized(const std::string& locale, const ErrorLogEntry& e) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU takes the time style first and the date style second: medium time, short date. The null
  // zone selects the default time zone.
  UDateFormat* format = udat_open(UDAT_MEDIUM, UDAT_SHORT, locale.c_str(), nullptr, -1, nullptr, -1, &status);
  if (U_FAILURE(status)) return false;
  UChar date[256];
  // UDate counts milliseconds, hence the factor 1000 on the clock's seconds.
  int32_t length = udat_format(format, static_cast<UDate>(agf::nowSeconds()) * 1000.0, date, 256, nullptr, &status);
  // Closed before the status is checked, so the formatter is released on the failure path too.
  udat_close(format);
  char utf8[1024];
  int32_t utf8Length = 0;
  if (U_SUCCESS(status)) u_strToUTF8(utf8, sizeof utf8, &utf8Length, date, length, &status);
  if (U_FAILURE(status)) return false;

  char language[16] = "", country[16] = "";
  uloc_getLanguage(locale.c_str(), language, sizeof language, &status);
  uloc_getCountry(locale.c_str(), country, sizeof country, &status);
  std::string explanation = "EXPLANATION:", action = "ACTION:";
  // ICU returns the language in lower case ("fr") and the table holds upper case, so both codes
  // are raised before comparing.
  for (const Headings& h : kHeadings)
    if (upper(language) == h.language && (std::string(h.country) == "*" || upper(country) == h.country)) {
      explanation = h.explanation, action = h.action;
      break;
    }
  // Everything above uses only locals, so the lock is needed just for the append.
  std::lock_guard<std::mutex> lock(mutex_);
  return append(std::string(utf8, static_cast<size_t>(utf8Length)) + "\n" + body(e, explanation, action));
}

bool ErrorLog::writePartial(const ErrorLogEntry& e) {
  std::string block = dateLine() + body(e, "EXPLANATION:", "ACTION:");
  // The match begins at the newline that ends the explanation; adding 1 keeps that newline in the
  // first part, so the rest starts exactly at "ACTION:" and the two parts join into the same block
  // write would produce.
  size_t cut = block.find("\nACTION:\n") + 1;
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored before the append, so finish has a rest to write even if this append fails. A second
  // partial block replaces the rest of the first.
  unfinished_ = block.substr(cut);
  return append(block.substr(0, cut));
}

bool ErrorLog::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unfinished_.empty()) return false;
  bool ok = append(unfinished_);
  // Cleared whether or not the append worked, so a repeated finish returns false instead of
  // writing the ending twice.
  unfinished_.clear();
  return ok;
}

bool ErrorLog::writeMalformed() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Put together by hand because body always places ": " after the id.
  return append(dateLine() + "AVX9999 this message line has no colon\n\nEXPLANATION:\n"
                             "The block was written wrongly on purpose.\nACTION:\nNone.\n" +
                kClosingLine + "\n");
}

bool ErrorLog::rotate() {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotateLocked();
}

void ErrorLog::setLimit(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Takes effect at the next append; a file already over the new limit is not rotated here.
  limit_ = bytes;
}

// Each block goes to the file in one write, so a reader never sees half of it
// (except on purpose, through writePartial).
bool ErrorLog::append(const std::string& text) {
  // The result is ignored because the directory usually exists already; if it really could not be
  // made, the open below fails. Only the last path level is created.
  mkdir(dir_.c_str(), 0755);
  int fd = open(file01().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // A short write counts as failure, though the bytes that did get out stay in the file.
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  struct stat st {};
  // The size is taken after the write, so the block that reaches the limit still belongs to the
  // old file, which can exceed the limit by part of that block.
  bool full = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= limit_;
  close(fd);
  // A failed rotation makes the result false even though the block itself was written.
  if (ok && full) ok = rotateLocked();
  return ok;
}

bool ErrorLog::rotateLocked() {
  mkdir(dir_.c_str(), 0755);
  // A missing file 01 is no error: file 02 then stays as it is and an empty file 01 is still
  // created.
  if (std::rename(file01().c_str(), file02().c_str()) != 0 && errno != ENOENT) return false;
  int fd = open(file01().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  return true;
}

VXLONG applyErrorLogControl(ErrorLog& log, const std::string& text) {
  std::vector<std::string> w;
  // Splitting drops empty words, so several spaces in the command's text reach the log as one.
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) w.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (w.size() < 2 || w[0] != "errlog") return VXRC_OPTIONS_ERROR;
  const std::string& verb = w[1];
  // ID TEXT... from word `at` on, with the fixed explanation and action of a test entry.
  auto entryFrom = [&](size_t at, ErrorLogEntry& e) {
    // The size check must come first, as it guarantees that w[at] exists. It asks for an id and at
    // least one word of text, so "errlog write AVX1" is refused.
    if (w.size() < at + 2 || w[at].size() > 10) return false;
    e.id = w[at];
    for (size_t i = at + 1; i < w.size(); ++i) e.text += (i > at + 1 ? " " : "") + w[i];
    e.explanation = "This entry was written by the scenario control of the queue manager.";
    e.action = "None.";
    return true;
  };
  // entryFrom leaves this untouched when it refuses, and the chain below then falls through to its
  // final else, so a malformed entry gets the same reason as an unknown verb.
  ErrorLogEntry e;
  bool ok = false;
  if (verb == "write" && entryFrom(2, e)) ok = log.write(e);
  else if (verb == "locale" && entryFrom(3, e)) ok = log.writeLocalized(w[2], e);
  else if (verb == "partial" && entryFrom(2, e)) ok = log.writePartial(e);
  else if (verb == "finish" && w.size() == 2) ok = log.finish();
  else if (verb == "malformed" && w.size() == 2) ok = log.writeMalformed();
  else if (verb == "rotate" && w.size() == 2) ok = log.rotate();
  else if (verb == "limit" && w.size() == 3) {
    char* end = nullptr;
    unsigned long long bytes = std::strtoull(w[2].c_str(), &end, 10);
    // strtoull accepts a minus sign and wraps the value, so "-1" has to be refused by its first
    // character; "12x" is caught by the unread rest. A limit of 0 would rotate after each block.
    if (*end != '\0' || w[2][0] == '-' || bytes == 0) return VXRC_OPTIONS_ERROR;
    log.setLimit(bytes);
    return VXRC_NONE;
  } else {
    return VXRC_OPTIONS_ERROR;
  }
  // The arguments were fine by now, so a false result means the log could not do it: a file error,
  // or finish with no partial block pending.
  return ok ? VXRC_NONE : VXRC_RESOURCE_PROBLEM;
}

void logChannelTransition(ErrorLog* log, const std::string& channel, const std::string& connection, VXLONG before,
                          VXLONG after) {
  // Only a change into or out of RUNNING is logged; STOPPED to RETRYING has false on both sides
  // and returns here.
  if (log == nullptr || (before == VXCHS_RUNNING) == (after == VXCHS_RUNNING)) return;
  log->write(after == VXCHS_RUNNING ? errlog::channelStarted(channel, connection)
                                    : errlog::channelEnded(channel, connection));
}

}  // namespace vx::qm
