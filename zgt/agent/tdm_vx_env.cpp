/*
 * Loads, for each queue-manager name prefix, four environment variables from a file, and can put
 * them into the process environment. GetVXEnv builds the process-wide list on first use: each list
 * line goes through parseCmdLine, which creates an entry and has it read its own environment file
 * line by line with parseEnv. An entry joins the list only when all four variables were found. For
 * the two search paths, reading removes the reference to the variable itself, and putEnv later
 * puts the live value in front instead. FreeVXEnv drops the list, after which the next GetVXEnv
 * reads the files again.
 */
#include "zgt/agent/tdm_vx_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "agf/bss1.h"
#include "agf/regular_file.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

TdmVXEnvList* TdmVXEnvList::pgTdmVXEnvList = nullptr;

namespace {

constexpr const char* kUnit = "ZGTCVXEN";
constexpr const char* kEnvSeparators = "\t \r\n";
// The colon separates too, so "ABC:/x/one.env" gives the prefix ABC and the path /x/one.env, and a
// path ends at its first colon.
constexpr const char* kListSeparators = " \t\n\r:";
// Both files are read line by line, each line at most 1023 characters.
constexpr int kLineBuffer = 1024;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Compares character ranges directly, so the result does not depend on the locale as isalnum does.
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void traceItem(RAS1_EPB* point, const TdmVXEnvItem& item) {
  // An incomplete item returns null pointers, which must not reach a %s format.
  const auto shown = [](const char* text) { return text != nullptr ? text : ""; };
  RAS1_Printf(point, __LINE__, "Symbol is: [%s]", shown(item.Symbol()));
  RAS1_Printf(point, __LINE__, "EnvValue is: [%s]", shown(item.Value()));
  RAS1_Printf(point, __LINE__, "PariedEnv is: [%s]", shown(item.PairedEnv()));
}

}  // namespace

// ---- TdmVXEnvItem ----------------------------------------------------------------------------

bool TdmVXEnvItem::isSeparator(const char* separators, char c) {
  // strchr also finds the terminating NUL of the separator set. Without the first test, NUL would
  // count as a separator and skipSept would run past the end of the text.
  return c != '\0' && std::strchr(separators, c) != nullptr;
}

const char* TdmVXEnvItem::skipSept(const char* text, const char* separators) {
  while (isSeparator(separators, *text)) ++text;
  return text;
}

const char* TdmVXEnvItem::skipSept_r(const char* begin, const char* end, const char* separators) {
  while (end > begin && isSeparator(separators, end[-1])) --end;
  return end;
}

const char* TdmVXEnvItem::mytoken(const char* text, const char** start, size_t* length, const char* separators) {
  const char* p = skipSept(text, separators);
  if (*p == '\0') return nullptr;
  *start = p;
  while (*p != '\0' && !isSeparator(separators, *p)) ++p;
  *length = static_cast<size_t>(p - *start);
  return p;
}

void TdmVXEnvItem::clear() {
  symbol_.reset();
  value_.reset();
  paired_.reset();
  stripped_ = 0;
}

int TdmVXEnvItem::parseEnv(const char* line) {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvItem::parseEnv", ZDW_TRACE_MINOR);
  // Clearing first means that a refused line leaves the item empty, not holding the previous
  // assignment.
  clear();
  const char* p = skipSept(line, kEnvSeparators);
  // At most one keyword is removed, and it must be followed by a space: "export  export Y=1" sets
  // a symbol named "export Y".
  for (const char* keyword : {"export ", "add_define "}) {
    if (startsWith(p, keyword)) {
      p = skipSept(p + std::strlen(keyword), kEnvSeparators);
      break;
    }
  }
  if (*p == '\0' || *p == '#') return ZGT_TRACE_RESULT(0);
  // The first equals sign divides the line, so "X=a=b" gives X the value "a=b".
  const char* equals = std::strchr(p, '=');
  if (equals == nullptr || equals == p) return ZGT_TRACE_RESULT(0);
  const char* symbolEnd = skipSept_r(p, equals, kEnvSeparators);
  const char* value = skipSept(equals + 1, kEnvSeparators);
  const char* valueEnd = skipSept_r(value, value + std::strlen(value), kEnvSeparators);
  if (valueEnd == value) return ZGT_TRACE_RESULT(0);
  symbol_.emplace(p, symbolEnd);
  value_.emplace(value, valueEnd);
  paired_ = *symbol_ + "=" + *value_;
  return ZGT_TRACE_RESULT(1);
}

int TdmVXEnvItem::stripSymbol() {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvItem::stripSymbol", ZDW_TRACE_MINOR);
  // A value no longer than the reference with its colon is left alone, since removing it would
  // leave nothing. For PATH the limit is 4 + 2 = 6 characters, the length of "$PATH:".
  if (!symbol_ || !value_ || value_->size() <= symbol_->size() + 2) return ZGT_TRACE_RESULT(0);
  // The form with the colon behind covers a reference at the front or in the middle: "/a:$PATH:/b"
  // becomes "/a:/b". The form with the colon in front is tried second, for a reference at the end.
  std::string reference = "$" + *symbol_ + ":";
  size_t at = value_->find(reference);
  if (at == std::string::npos) {
    reference = ":$" + *symbol_;
    at = value_->find(reference);
  }
  if (at == std::string::npos) return ZGT_TRACE_RESULT(0);
  value_->erase(at, reference.size());
  // The paired text holds a copy of the value, so it has to be rebuilt after the change.
  paired_ = *symbol_ + "=" + *value_;
  stripped_ = 1;
  return ZGT_TRACE_RESULT(1);
}

int TdmVXEnvItem::putEnv(int append) const {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvItem::putEnv", ZDW_TRACE_MINOR);
  if (!symbol_ || !value_ || !paired_) return ZGT_TRACE_RESULT(0);
  // An empty current value is not kept: it would put an empty element (the
  // working directory) in front of a search path.
  const char* current = std::getenv(symbol_->c_str());
  const std::string value =
      append && current != nullptr && *current != '\0' ? std::string(current) + ":" + *value_ : *value_;
  // setenv keeps its own copy, valid after the item is gone.
  return ZGT_TRACE_RESULT(setenv(symbol_->c_str(), value.c_str(), 1) == 0 ? 1 : 0);
}

void TdmVXEnvItem::dumpInfo() const {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvItem::dumpInfo", ZDW_TRACE_MINOR);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) traceItem(&RAS1__EPB_, *this);
}

// ---- TdmVXEnv --------------------------------------------------------------------------------

TdmVXEnv::TdmVXEnv(const char* prefix, size_t length) {
  if (prefix == nullptr) return;
  // At most 46 characters are copied into the zero-filled array, so the last byte stays NUL.
  // strnlen also keeps the read within the given length when the prefix has no terminator.
  const size_t n = strnlen(prefix, length < kPrefixSize - 1 ? length : kPrefixSize - 1);
  std::memcpy(prefix_, prefix, n);
}

int TdmVXEnv::parseFile(const char* path) {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnv::parseFile", ZDW_TRACE_PUBLIC);
  File file(path != nullptr ? AGF_OpenRegularFileStream(path) : nullptr);
  if (!file) return ZGT_TRACE_RESULT(0);
  char line[kLineBuffer] = {};
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    TdmVXEnvItem item;
    if (!item.parseEnv(line)) continue;
    const std::string symbol = item.Symbol();
    if (symbol == "VXNSKVARPATH") {
      // A later assignment of the same variable replaces an earlier one, so the last one in the
      // file counts.
      varPath_ = item;
    } else if (symbol == "VXNSKOPTPATH") {
      optPath_ = item;
    } else if (symbol == "_RLD_LIB_PATH") {
      libPath_ = item;
      // The reference to the variable itself is plain text here and is never expanded. It is taken
      // out because putEnv adds the current value in front of this variable.
      libPath_.stripSymbol();
    } else if (symbol == "PATH") {
      path_ = item;
      path_.stripSymbol();
    }
  }
  // One missing variable is enough for isEmpty to be true, so a file that sets three of the four
  // fails.
  return ZGT_TRACE_RESULT(isEmpty() ? 0 : 1);
}

int TdmVXEnv::putEnv() const {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnv::putEnv", ZDW_TRACE_PUBLIC);
  varPath_.putEnv(0);
  optPath_.putEnv(0);
  libPath_.putEnv(1);
  path_.putEnv(1);
  return ZGT_TRACE_RESULT(1);
}

bool TdmVXEnv::matchPrefix(const char* text) const { return text != nullptr && std::strcmp(prefix_, text) == 0; }

bool TdmVXEnv::matchQmgrName(const char* name) const {
  if (name == nullptr) return false;
  const size_t length = std::strlen(prefix_);
  // The character after the prefix must be a dot, which keeps the prefix ABC from matching
  // "ABCD.QM1". Reading it stays inside the name, because the equal characters before it contain
  // no NUL.
  return std::strncmp(prefix_, name, length) == 0 && name[length] == '.';
}

bool TdmVXEnv::isEmpty() const {
  return varPath_.isEmpty() || optPath_.isEmpty() || libPath_.isEmpty() || path_.isEmpty();
}

void TdmVXEnv::dumpInfo() const {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnv::dumpInfo", ZDW_TRACE_MINOR);
  if (!(ZGT_TRACE_FLAGS() & RAS1_DETAIL)) return;
  ZGT_TRACE_LINE("Prefix is [%s]", prefix_);
  for (const TdmVXEnvItem* item : {&varPath_, &optPath_, &libPath_, &path_}) traceItem(&RAS1__EPB_, *item);
}

// ---- TdmVXEnvList ----------------------------------------------------------------------------

TdmVXEnvList* TdmVXEnvList::GetVXEnv() {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvList::GetVXEnv", ZDW_TRACE_PUBLIC);
  if (pgTdmVXEnvList != nullptr) return pgTdmVXEnvList;
  const char* home = BSS1_GetEnv("PELLAMHOME", nullptr);
  if (home == nullptr) return nullptr;
  const std::string path = std::string(home) + "/config/tdm_vx.cfg";
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("Current Tandem FVX config file is [%s]", path.c_str());
  // The list is published only after a successful read. On failure it is destroyed here and the
  // static pointer stays null, so a later call can try again.
  auto list = std::make_unique<TdmVXEnvList>();
  if (!list->parseFile(path.c_str())) return nullptr;
  pgTdmVXEnvList = list.release();
  return pgTdmVXEnvList;
}

void TdmVXEnvList::FreeVXEnv() {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvList::FreeVXEnv", ZDW_TRACE_PUBLIC);
  // Pointers obtained earlier from GetVXEnv, and the entries found through them, must not be used
  // after this.
  delete pgTdmVXEnvList;
  pgTdmVXEnvList = nullptr;
}

int TdmVXEnvList::parseFile(const char* path) {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvList::parseFile", ZDW_TRACE_PUBLIC);
  // The old entries go before the file is opened, so a failed open leaves the list empty.
  clearAndDestroy();
  File file(path != nullptr ? AGF_OpenRegularFileStream(path) : nullptr);
  if (!file) return ZGT_TRACE_RESULT(0);
  char line[kLineBuffer] = {};
  while (std::fgets(line, sizeof line, file.get()) != nullptr) {
    // A refused line is skipped and does not make the whole file fail.
    if (TdmVXEnv* entry = parseCmdLine(line)) append(entry);
  }
  return ZGT_TRACE_RESULT(1);
}

TdmVXEnv* TdmVXEnvList::parseCmdLine(const char* line) const {
  ZGT_TRACE_FUNCTION(kUnit, "TdmVXEnvList::parseCmdLine", ZDW_TRACE_MINOR);
  const char* p = TdmVXEnvItem::skipSept(line, kListSeparators);
  if (*p == '\0' || *p == '#') return nullptr;
  const char* prefix = p;
  while (*p != '\0' && !TdmVXEnvItem::isSeparator(kListSeparators, *p)) ++p;
  const size_t prefixLength = static_cast<size_t>(p - prefix);
  // A separator must follow the prefix, so a bare "ABC" at the end of the text is refused here.
  // "ABC" with a line end passes, but then has an empty path that cannot be opened.
  bool valid = *p != '\0' && prefixLength < TdmVXEnv::kPrefixSize;
  // Letters and digits only: this also keeps out the dot, which marks the end of the prefix in a
  // queue-manager name.
  for (const char* c = prefix; valid && c < p; ++c) valid = isAsciiAlnum(*c);
  if (!valid) return nullptr;
  const std::string prefixText(prefix, prefixLength);
  const char* pathStart = nullptr;
  size_t pathLength = 0;
  std::string path;
  if (TdmVXEnvItem::mytoken(p, &pathStart, &pathLength, kListSeparators) != nullptr) path.assign(pathStart, pathLength);
  // The first entry loaded for a prefix wins. A line whose environment file failed adds no entry,
  // so a later line may still use its prefix.
  if (findVxEnv(prefixText.c_str()) != nullptr) return nullptr;
  auto entry = std::make_unique<TdmVXEnv>(prefixText.c_str(), prefixLength);
  if (!entry->parseFile(path.c_str())) return nullptr;
  return entry.release();
}

TdmVXEnv* TdmVXEnvList::findVxEnv(const char* prefix) const {
  for (size_t i = 0; i < entries(); ++i)
    if (at(i)->matchPrefix(prefix)) return at(i);
  return nullptr;
}

TdmVXEnv* TdmVXEnvList::findVxEnvbyQmgrName(const char* name) const {
  for (size_t i = 0; i < entries(); ++i)
    if (at(i)->matchQmgrName(name)) return at(i);
  return nullptr;
}

int TdmVXEnvList::parseQmgrName(const char* text, std::string& prefixOut, std::string& nameOut) {
  // The outputs are written only when a dot is found. "ABC.QM1.X" gives "ABC" and "QM1.X".
  const char* dot = text != nullptr ? std::strchr(text, '.') : nullptr;
  if (dot == nullptr) return 0;
  prefixOut.assign(text, dot);
  nameOut.assign(dot + 1);
  return 1;
}

void TdmVXEnvList::dumpInfo() const {
  for (size_t i = 0; i < entries(); ++i) at(i)->dumpInfo();
}

}  // namespace zgt
