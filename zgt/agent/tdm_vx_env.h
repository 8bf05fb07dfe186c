// The queue-manager environment files of a Tandem host. A list file
// (PELLAMHOME + "/config/tdm_vx.cfg") names, for each queue-manager name
// prefix, an environment file of shell-style assignments; a queue manager
// called prefix.name takes the variables VXNSKVARPATH, VXNSKOPTPATH,
// _RLD_LIB_PATH and PATH from the file of its prefix.
//
// For start-up only: the process-wide list and the process environment are
// changed without locks, so no other thread may run beside these calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "zgt/agent/zvx_tplist.h"

namespace zgt {

class TdmVXEnvItem {
 public:
  TdmVXEnvItem() = default;
  TdmVXEnvItem(const TdmVXEnvItem&) = default;
  TdmVXEnvItem& operator=(const TdmVXEnvItem&) = default;

  // Replaces the content with the assignment of one line ("export " and
  // "add_define " in front are skipped); 1 when the line held one, else 0.
  int parseEnv(const char* line);
  // Removes "$SYMBOL:" or else ":$SYMBOL" from the value; 1 when one was removed.
  int stripSymbol();
  // Sets the variable in the process environment, after its current value when
  // `append` is set and it has one; 0 when the item is incomplete, else 1.
  int putEnv(int append) const;

  const char* Symbol() const { return symbol_ ? symbol_->c_str() : nullptr; }
  const char* Value() const { return value_ ? value_->c_str() : nullptr; }
  const char* PairedEnv() const { return paired_ ? paired_->c_str() : nullptr; }
  int isStripped() const { return stripped_; }
  bool isEmpty() const { return !symbol_ || !value_; }
  void clear();
  void dumpInfo() const;

  // Scanning over a set of separator characters.
  static bool isSeparator(const char* separators, char c);
  // The first character that is not a separator, or the terminating NUL.
  static const char* skipSept(const char* text, const char* separators);
  // Moves the end of the text [begin, end) back over trailing separators, at
  // most to `begin`; the result is the position after the last non-separator.
  static const char* skipSept_r(const char* begin, const char* end, const char* separators);
  // The next run of non-separators: its start and length, and the position
  // after it as the result; null (and no run) at the end of the text.
  static const char* mytoken(const char* text, const char** start, size_t* length, const char* separators);

 private:
  std::optional<std::string> symbol_;
  std::optional<std::string> value_;
  std::optional<std::string> paired_;  // symbol=value
  int stripped_ = 0;
};

class TdmVXEnv {
 public:
  static constexpr size_t kPrefixSize = 47;  // at most 46 characters and the NUL

  // Copies at most 46 characters of the prefix.
  TdmVXEnv(const char* prefix, size_t length);

  // Reads an environment file into the four variables; 1 when it was read and
  // all four are set, else 0.
  int parseFile(const char* path);
  // Sets VXNSKVARPATH and VXNSKOPTPATH, appends _RLD_LIB_PATH and PATH; returns 1.
  int putEnv() const;

  const char* Prefix() const { return prefix_; }
  bool matchPrefix(const char* text) const;
  // True when the name begins with the prefix followed by ".".
  bool matchQmgrName(const char* name) const;
  bool isEmpty() const;
  void dumpInfo() const;

  const TdmVXEnvItem& VarPath() const { return varPath_; }
  const TdmVXEnvItem& OptPath() const { return optPath_; }
  const TdmVXEnvItem& LibPath() const { return libPath_; }
  const TdmVXEnvItem& Path() const { return path_; }

 private:
  char prefix_[kPrefixSize] = {};
  TdmVXEnvItem varPath_;
  TdmVXEnvItem optPath_;
  TdmVXEnvItem libPath_;
  TdmVXEnvItem path_;
};

class TdmVXEnvList : public ZVXTPlist<TdmVXEnv> {
 public:
  // The process-wide list, read from the list file on first use; null when
  // PELLAMHOME is not set or the file cannot be read (the next call tries again).
  static TdmVXEnvList* GetVXEnv();
  static void FreeVXEnv();

  // Replaces the entries with those of a list file; 0 only when it cannot be opened.
  int parseFile(const char* path);
  // The entry of one list-file line (prefix, separators, environment-file
  // path); null for a comment, a bad or repeated prefix, or a file that does
  // not give all four variables. The caller takes the entry over.
  TdmVXEnv* parseCmdLine(const char* line) const;
  TdmVXEnv* findVxEnv(const char* prefix) const;
  TdmVXEnv* findVxEnvbyQmgrName(const char* name) const;
  // Splits at the first "."; 0 when there is none.
  static int parseQmgrName(const char* text, std::string& prefixOut, std::string& nameOut);
  void dumpInfo() const;

  static TdmVXEnvList* pgTdmVXEnvList;
};

}  // namespace zgt
