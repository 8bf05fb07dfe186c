/*
 * Builds the list of definitions while the constructor runs. The constructor opens the file, cuts
 * it into lines and hands each to readLine, which either starts a new AutoCreateQMgr or fills one
 * field of the latest one. The pointer to that latest entry lives in the constructor, is passed by
 * reference and stays null until the first section header. Lines that fit nothing are traced and
 * dropped, and reading goes on.
 */
#include "zgt/agent/auto_create_definitions.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "agf/bss1.h"
#include "agf/regular_file.h"
#include "rw/factory.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

RWDEFINE_COLLECTABLE(AutoCreateQMgr, AutoCreateQMgrID)

namespace {

constexpr const char* kUnit = "ZGTCAACD";
// A line is read into 80 bytes: at most 79 characters, a longer line comes as several.
constexpr int kLineBuffer = 80;
constexpr const char* kSectionHeader = "[LocalQueueManager]";

// Strips the blank character only, so a tab beside a value stays part of it.
RWCString withoutBlanks(const RWCString& text) { return text.strip(RWCString::both, ' '); }

struct Key {
  const char* name;
  void (AutoCreateQMgr::*set)(const RWCString&);
};
constexpr Key kKeys[] = {
    {"Name", &AutoCreateQMgr::setQueueManagerName},
    {"BasedOn", &AutoCreateQMgr::setBasedOnPrototype},
    {"Group", &AutoCreateQMgr::setConfiguredSystemGroup},
    {"Port", &AutoCreateQMgr::setPortNumber},
};

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

AutoCreateDefinitions::AutoCreateDefinitions() {
  ZGT_TRACE_FUNCTION(kUnit, "AutoCreateDefinitions::AutoCreateDefinitions", ZDW_TRACE_PUBLIC);
  const char* path = BSS1_GetEnv("ZGT_AUTO_CREATE_FILENAME", "zgtauto.txt");
  std::unique_ptr<FILE, FileCloser> file(AGF_OpenRegularFileStream(path));
  if (!file) return;
  AutoCreateQMgr* current = nullptr;
  char buffer[kLineBuffer];
  // fgets also hands over a last line that has no line end.
  while (std::fgets(buffer, sizeof buffer, file.get()) != nullptr) {
    size_t length = std::strlen(buffer);
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
    readLine(RWCString(buffer), current);
  }
}

// The base list holds only pointers, so the definitions have to be deleted here.
AutoCreateDefinitions::~AutoCreateDefinitions() { clearAndDestroy(); }

void AutoCreateDefinitions::readLine(const RWCString& line, AutoCreateQMgr*& current) {
  ZGT_TRACE_FUNCTION(kUnit, "AutoCreateDefinitions::readLine", ZDW_TRACE_MINOR);
  if (line.contains(kSectionHeader, RWCString::ignoreCase)) {
    // The entry joins the list at once, so it is kept even if no key follows; current merely
    // points to it.
    current = new AutoCreateQMgr;
    append(current);
    return;
  }
  if (current == nullptr) {
    ZGT_TRACE_LINE("ZGTRCA007W Auto create definition error: [LocalQueueManager] must precede all other definitions");
    ZGT_TRACE_LINE("ZGTRCA008W Line ignored: %s", line.data());
    return;
  }
  const size_t equals = line.index("=");
  const RWCString key = withoutBlanks(equals == RW_NPOS ? line : line(0, equals));
  RWCString value;
  // A known key without "=" reaches its setter with an empty value and so clears the field. In
  // "Name = A = B" the second "=" ends the value, leaving "A".
  if (!key.isNull() && equals != RW_NPOS) {
    const size_t valueStart = equals + 1;
    const size_t nextEquals = line.index("=", valueStart);
    const size_t valueEnd = nextEquals == RW_NPOS ? line.length() : nextEquals;
    value = withoutBlanks(line(valueStart, valueEnd - valueStart));
  }
  for (const Key& known : kKeys) {
    if (key.compareTo(known.name, RWCString::ignoreCase) == 0) {
      (current->*known.set)(value);
      return;
    }
  }
  ZGT_TRACE_LINE("ZGTRCA009W Auto create definition error: unrecognised input");
  ZGT_TRACE_LINE("ZGTRCA008W Line ignored: %s", line.data());
}

}  // namespace zgt
