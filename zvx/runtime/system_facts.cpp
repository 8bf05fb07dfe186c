/*
 * Works out when a queue manager started from the output of ps -ef, reports facts about the host,
 * and converts received integers and text in place. A start-time request passes from the cache to
 * the process listing, where the first line of the right program and name decides, and the shape
 * of its fifth column selects one of three parsers. Those parsers read the column relative to a
 * given "now", since ps leaves out the year or the day. A successful result is kept for the life
 * of the process, while a failure is logged and searched again at the next request.
 */
#include "zvx/runtime/system_facts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "agf/child_output.h"
#include "clock/clock.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/middleware_links.h"
#include "zvx/runtime/string_helpers.h"
#include "zvx/runtime/trace.h"

extern char** environ;

namespace zvx {
namespace {

TracePoint kStart = RAS1_POINT("zvxsys", "UNIXGetVXMStrDateTime");

// Indexed by code - 1, so code 1 takes the first text and code 8 the last; the empty entries keep
// the positions in step with the codes.
const char kReasonTexts[8][80] = {"unable to create temporary file name", "unable to open file for output", "",
                                  "", "", "", "", "the QMgr is not started"};

// Start-time cache: filled by the first successful search, never cleared.
bool gCached = false;
char gCachedDate[20];
char gCachedTime[20];

int (*gListingSource)(std::string&) = nullptr;

// The longest ps -ef may take (seconds of the platform clock).
constexpr int kPsSeconds = 60;

// All of these code pages go through the one kTable. Those in the next list are left as they are,
// and a ccsid in neither list is reported as an error by Translate.
constexpr long kTranslatedCcsids[] = {37, 273, 277, 278, 280, 284, 285, 297, 500, 871, 870};
constexpr long kPassedCcsids[] = {437, 819, 850, 852, 860, 861, 865, 912, 1051};

// Built at compile time, one target for each of the 256 byte values. Every byte starts as 0x20, so
// one without an entry becomes a blank, while 0x00 stays 0x00 and a terminator survives. A range
// keeps the distance from its start: 0xC3 gives 0x41 + (0xC3 - 0xC1) = 0x43.
struct ByteTable {
  unsigned char map[256];
  constexpr ByteTable() : map{} {
    for (int i = 0; i < 256; ++i) map[i] = 0x20;
    map[0x00] = 0x00;
    auto range = [this](int from, int to, int target) {
      for (int b = from; b <= to; ++b) map[b] = static_cast<unsigned char>(target + (b - from));
    };
    range(0x81, 0x89, 0x61);
    range(0x91, 0x99, 0x6A);
    range(0xA2, 0xA9, 0x73);
    range(0xC1, 0xC9, 0x41);
    range(0xD1, 0xD9, 0x4A);
    range(0xE2, 0xE9, 0x53);
    range(0xF0, 0xF9, 0x30);
    const int pairs[][2] = {{0x4B, 0x2E}, {0x4C, 0x3C}, {0x4D, 0x28}, {0x4E, 0x2B}, {0x4F, 0x7C}, {0x50, 0x26},
                            {0x5A, 0x21}, {0x5B, 0x24}, {0x5C, 0x2A}, {0x5D, 0x29}, {0x5E, 0x3B}, {0x60, 0x5F},
                            {0x61, 0x2F}, {0x6B, 0x2C}, {0x6C, 0x25}, {0x6D, 0x5F}, {0x6E, 0x3E}, {0x6F, 0x3F},
                            {0x79, 0x27}, {0x7A, 0x3A}, {0x7B, 0x23}, {0x7C, 0x40}, {0x7D, 0x27}, {0x7E, 0x3D},
                            {0x7F, 0x22}, {0xA1, 0x7E}, {0xC0, 0x7B}, {0xD0, 0x7D}, {0xE0, 0x5C}};
    for (const auto& p : pairs) map[p[0]] = static_cast<unsigned char>(p[1]);
  }
};
constexpr ByteTable kTable;

template <std::size_t N>
bool listed(const long (&list)[N], long ccsid) {
  for (long entry : list)
    if (entry == ccsid) return true;
  return false;
}

// The n-th (1-based) blank-separated column of a line.
std::string_view column(std::string_view line, int n) {
  std::size_t pos = 0;
  for (int i = 1;; ++i) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    std::size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Too few columns give an empty view: for "ab cd" and n = 3, pos has reached the end and
    // nothing is left. A found column is a view into the line itself, which fromColumn relies on.
    if (i == n || pos >= line.size()) return i == n ? line.substr(pos, end - pos) : std::string_view{};
    pos = end;
  }
}

// YYYYMMDD into a 9-character buffer.
void writeDate(char* date, const struct tm& day) {
  // The scratch buffer has room for more than eight digits, and the copy then limits the result to
  // the caller's 9 characters. A tm of year 124, month 2, day 10 gives 20240310.
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  ZVXSafeStrCpy(date, text, 9);
}

int monthNumber(const std::string& name) {
  struct tm parsed {};
  const char* end = strptime(name.c_str(), "%b", &parsed);
  // The whole name has to be consumed, so a month with text left over gives -1. The result counts
  // from 0, as tm_mon does.
  return end != nullptr && *end == '\0' ? parsed.tm_mon : -1;
}

// Takes up to three non-digits as the month, skips to the first digit and reads the day, ignoring
// what follows: "Feb27x" is 27 February. The time is unknown in this form and becomes "00000000".
int dateFromMonthDay(std::string_view stime, time_t now, char* date, char* timeOut) {
  std::string month;
  std::size_t i = 0;
  while (i < stime.size() && !std::isdigit(static_cast<unsigned char>(stime[i])) && month.size() < 3)
    month += stime[i++];
  while (i < stime.size() && !std::isdigit(static_cast<unsigned char>(stime[i]))) ++i;
  int day = 0;
  // Stopping once day reaches 100 keeps the number at 999 or less, so a long run of digits can't
  // overflow before the range check.
  for (; i < stime.size() && std::isdigit(static_cast<unsigned char>(stime[i])) && day < 100; ++i)
    day = day * 10 + (stime[i] - '0');
  std::strcpy(timeOut, "00000000");
  TracePrintf(kStart, kTraceError, "Qmgr Start Date: Month = %s,  Day = %02d\n", month.c_str(), day);
  const int mon = monthNumber(month);
  if (mon < 0 || day < 1 || day > 31) {
    timeOut[0] = '\0';
    return kStartNotRunning;
  }
  struct tm today {};
  localtime_r(&now, &today);
  struct tm start {};
  start.tm_year = today.tm_year;
  start.tm_mon = mon;
  start.tm_mday = day;
  start.tm_isdst = -1;
  // A date still to come this year must be from last year: "Nov02" read on 10 March 2024 gives
  // 20231102. The struct is filled afresh because mktime has normalized its fields, for instance
  // 30 February into 1 March.
  if (mktime(&start) > now) {
    start = tm{};
    start.tm_year = today.tm_year - 1;
    start.tm_mon = mon;
    start.tm_mday = day;
    start.tm_isdst = -1;
    mktime(&start);
  }
  writeDate(date, start);
  return 0;
}

// HH:MM:SS, or HH:MM as ps prints it for a process started today.
int dateFromTimeOfDay(std::string_view stime, time_t now, char* date, char* timeOut) {
  const std::string text(stime);
  int hours = 0, minutes = 0, seconds = 0;
  int end = 0;
  // Each %n stores how many characters were consumed up to there, so end is 5 for "09:15" and 8
  // for "09:15:02". Comparing it with the size rejects "09:15x", where 5 of 6 characters were
  // used. Without seconds, two fields are read and seconds stays 0.
  const int fields = std::sscanf(text.c_str(), "%d:%d%n:%d%n", &hours, &minutes, &end, &seconds, &end);
  if (fields < 2 || static_cast<std::size_t>(end) != text.size() || hours < 0 || hours > 23 || minutes < 0 ||
      minutes > 59 || seconds < 0 || seconds > 60)
    return kStartNotRunning;
  TracePrintf(kStart, kTraceError, "Qmgr Start Time is %02d:%02d:%02d\n", hours, minutes, seconds);
  std::snprintf(timeOut, 9, "%02d%02d%02d00", hours, minutes, seconds);
  struct tm start {};
  localtime_r(&now, &start);
  start.tm_hour = hours;
  start.tm_min = minutes;
  start.tm_sec = seconds;
  start.tm_isdst = -1;
  time_t moment = mktime(&start);
  // A time of day later than now belongs to yesterday: 13:05 seen at noon on 10 March gives 9
  // March. The date is therefore taken from the adjusted moment, not from today.
  if (moment > now) moment -= 86400;
  struct tm day {};
  localtime_r(&moment, &day);
  writeDate(date, day);
  return 0;
}

// YYYY, as ps prints it for a process started in an earlier year: the year's
// first day, as nothing finer is known.
int dateFromYear(std::string_view stime, char* date, char* timeOut) {
  // The cast matters because isdigit is undefined for negative values, which a plain char can
  // hold.
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (stime.size() != 4 || !std::all_of(stime.begin(), stime.end(), digit)) return kStartNotRunning;
  std::snprintf(date, 9, "%.4s0101", std::string(stime).c_str());
  std::strcpy(timeOut, "00000000");
  return 0;
}

// The text of a line from its n-th (1-based) blank-separated column on.
std::string_view fromColumn(std::string_view line, int n) {
  const std::string_view first = column(line, n);
  // The column is a view into the line, so the pointer difference is its offset. An empty column
  // may have a null pointer and is returned before any subtraction.
  return first.empty() ? first : line.substr(static_cast<std::size_t>(first.data() - line.data()));
}

// Whether a ps -ef line is the execution controller of that queue manager: the
// command's program is avxzxma0 and its -m argument is the whole name.
bool isManagerLine(std::string_view line, std::string_view name) {
  // In ps -ef the command is the eighth column and may hold blanks itself, so the rest of the line
  // is taken.
  const std::string_view command = fromColumn(line, 8);
  std::string_view program = column(command, 1);
  const std::size_t slash = program.rfind('/');
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  if (program != "avxzxma0" || name.empty()) return false;
  for (std::size_t at = command.find(" -m "); at != std::string_view::npos; at = command.find(" -m ", at + 1)) {
    const std::string_view argument = command.substr(at + 4);
    // The name must be followed by a blank or the end of the line, so "QM1" does not match "-m
    // QM10". Comparing the whole name also lets it contain blanks.
    if (argument.substr(0, name.size()) == name && (argument.size() == name.size() || argument[name.size()] == ' '))
      return true;
  }
  return false;
}

int runPs(std::string& listing) {
  int fds[2];
  // With O_CLOEXEC the child loses both pipe ends when ps is executed; the copy made by dup2 does
  // not carry the flag, so its standard output stays open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return kStartNoCapture;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  char program[] = "ps";
  char option[] = "-ef";
  char* argv[] = {program, option, nullptr};
  pid_t child = 0;
  const int rc = posix_spawnp(&child, "ps", &actions, nullptr, argv, environ);
  // The parent's write end is closed right after this, before reading starts; while it stayed
  // open, the pipe would not report end of file even after ps had ended.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return kStartNoCapture;
  }
  // A process list is small: a runaway producer is cut off (its first part
  // is kept), and a ps that does not end by the bound is ended, at once when
  // the agent is being stopped (its end waits for this thread).
  agf::ChildReader reader(child, fds[0], std::size_t{16} << 20,
                          [] { return MAGFExceptionHandler::Get()->IsShutdown() != 0; });
  const bool ended = reader.finish(agf::processDeadlineAfterSeconds(kPsSeconds));
  listing = reader.output();
  // A listing cut at 16 MiB still counts as success, and its first part is searched. A ps that
  // neither ended nor was cut gives kStartNoRead.
  return ended || reader.cut() ? 0 : kStartNoRead;
}

}  // namespace

const char* StartTimeReason(int code) { return code >= 1 && code <= 8 ? kReasonTexts[code - 1] : ""; }

void GetHostName(char* buffer) {
  struct utsname names {};
  if (uname(&names) != 0) {
    std::strcpy(buffer, "$UNKNOWN$");
    return;
  }
  ZVXSafeStrCpy(buffer, names.nodename, 65);
}

// Uses the agent's name when the first manager is remote, otherwise the host name. At most size -
// 1 characters are kept, so a size of 4 gives the first three.
void GetSystemName(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  if (FirstManagerIsRemote()) {
    ZVXSafeStrCpy(buffer, pAGFBaseContainer->AgentName, size);
    return;
  }
  char host[65];
  GetHostName(host);
  ZVXSafeStrCpy(buffer, host, size < 65 ? size : 65);
}

void GetVXVersionID(char* buffer, int) {
  if (buffer != nullptr) buffer[0] = '\0';
}

void GetVXMPlatform(long* platform) {
  if (platform != nullptr) *platform = 1004;
}

int GetVXMgrType() { return 'L'; }

void SetProcessListingSource(int (*source)(std::string&)) { gListingSource = source; }

int ReadProcessListing(std::string& listing) {
  listing.clear();
  return gListingSource != nullptr ? gListingSource(listing) : runPs(listing);
}

int ParseVXMStartColumn(std::string_view listing, const char* managerName, time_t now, char* date, char* time) {
  date[0] = '\0';
  time[0] = '\0';
  const std::string_view name(managerName != nullptr ? managerName : "");
  std::size_t pos = 0;
  while (pos < listing.size()) {
    std::size_t end = listing.find('\n', pos);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view line = listing.substr(pos, end - pos);
    pos = end + 1;
    if (!isManagerLine(line, name)) continue;
    const std::string_view stime = column(line, 5);
    if (stime.size() < 2) return kStartNotRunning;
    int rc = 0;
    // The colon is tested first, because "09:15" also begins with a digit and would otherwise be
    // taken for a year.
    if (stime.find(':') != std::string_view::npos) {
      rc = dateFromTimeOfDay(stime, now, date, time);
    } else if (std::isdigit(static_cast<unsigned char>(stime[0]))) {
      rc = dateFromYear(stime, date, time);
    } else {
      rc = dateFromMonthDay(stime, now, date, time);
    }
    // On failure both buffers are emptied, so the caller gets a date and a time together or
    // neither. The search ends here in either case; later matching lines are not tried.
    if (rc != 0) {
      date[0] = '\0';
      time[0] = '\0';
    }
    return rc;
  }
  return kStartNotRunning;
}

int UNIXGetVXMStrDateTime(char* managerName, char* date, char* time, char*) {
  std::string listing;
  const int rc = ReadProcessListing(listing);
  if (rc != 0) return rc;
  // The clock is read after the listing has been taken. With an earlier reading, a manager started
  // in between would seem to start later than now and be dated a day or a year back.
  return ParseVXMStartColumn(listing, managerName, agf::nowSeconds(), date, time);
}

void UNIXGetVXMStartDateTime(char* managerName, char* date, char* time) {
  int rc = 0;
  // Once a search has succeeded, later calls copy the cached texts and start no ps. On failure the
  // caller's date and time are not written, which is why GetVXMStartDateTime empties them first.
  if (!gCached) {
    gCachedDate[0] = '\0';
    gCachedTime[0] = '\0';
    char command[208];
    rc = UNIXGetVXMStrDateTime(managerName, gCachedDate, gCachedTime, command);
    if (rc == 0) gCached = true;
  }
  if (gCached) {
    ZVXSafeStrCpy(date, gCachedDate, 9);
    ZVXSafeStrCpy(time, gCachedTime, 9);
    return;
  }
  // Reached only after a failed search, so the replacement name serves the log message and
  // whatever the caller does with the buffer next.
  if (managerName[0] == '\0' || std::strcmp(managerName, " ") == 0) std::strcpy(managerName, "Default");
  if (Logger != nullptr) Logger->LogError(15, managerName, StartTimeReason(rc), rc);
}

void GetVXMStartDateTime(char* managerName, char* date, char* time) {
  date[0] = '\0';
  time[0] = '\0';
  UNIXGetVXMStartDateTime(managerName, date, time);
}

void Translate(int32_t& value, long encoding) {
  // Only the low four bits tell the byte order: 546 & 15 is 2, the native order, and 273 & 15 is
  // 1, which reverses the bytes. Zero leaves the value unchanged.
  const long order = encoding & 0x0F;
  if (order == (kNativeEncoding & 0x0F) || order == 0) return;
  // Shifting is done unsigned, so a negative value brings no copies of its sign bit into the
  // result. 0x01020304 becomes 0x04030201.
  uint32_t v = static_cast<uint32_t>(value);
  v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  value = static_cast<int32_t>(v);
}

void Translate(char* text, long length, long ccsid) {
  const MiddlewareLinks& links = GetMiddlewareLinks();
  if (pMainInterface != nullptr && links.ccsid != nullptr && links.ccsid(pMainInterface) == ccsid) return;
  if (listed(kTranslatedCcsids, ccsid)) {
    // One byte replaces one byte, so the length stays the same and no terminator is needed. The
    // index goes through unsigned char, as 0xC1 in a signed char would be negative.
    for (long i = 0; i < length; ++i) text[i] = static_cast<char>(kTable.map[static_cast<unsigned char>(text[i])]);
    return;
  }
  if (listed(kPassedCcsids, ccsid)) return;
  // The text stays untouched for an unknown code page, and the caller learns of it through the
  // exception handler's current error.
  MessageTranException error(ccsid);
  MAGFExceptionHandler::Get()->Create(error);
}

}  // namespace zvx
