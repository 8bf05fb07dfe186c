/*
 * Finds the broker configuration file and reads single values from it. The path is settled once,
 * by the first call of ZBN_Environment_Registry, and then shared by the whole process under
 * registryLock. Each value read opens and scans the file anew, so later changes to the file are
 * seen, except for the temporary directory, which is also kept after its first use. A value that
 * cannot be read comes back empty, and the functions for the area size and the temporary directory
 * turn that into a default.
 */
#include "zbn/model/zbncreg.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "agf/host_path.h"
#include "agf/regular_file.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

namespace {

constexpr size_t kPathBytes = 256;    // the cached path and its terminator
constexpr size_t kLineChars = 511;    // a configuration line
constexpr size_t kPropertiesLineChars = 1023;
constexpr size_t kInstallDirChars = 511;

char ZBNEnvironmentRegistry[kPathBytes];
// Null until the path is settled. Callers receive this pointer and use it outside the lock, so the
// buffer must not be written again afterwards.
char* pZBNEnvironmentRegistry = nullptr;
std::mutex registryLock;

bool opensForReading(const std::string& path) {
  FILE* file = AGF_OpenRegularFileStream(path.c_str());
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// One line of at most max characters (the rest of a longer line is dropped);
// false at the end of the file.
bool readLine(FILE* file, size_t max, std::string& line) {
  line.clear();
  int c;
  // Tells an empty line (true, with line empty) from the end of the file, and lets a last line
  // without a newline count.
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Characters past max are still consumed, so the next call starts at the next real line and
    // not in the middle of this one.
    if (line.size() < max) line.push_back(static_cast<char>(c));
  }
  return any;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first word of text from position i on, after blanks; empty when none.
std::string wordAt(const std::string& text, size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  size_t start = i;
  while (i < text.size() && !isBlank(text[i])) ++i;
  return text.substr(start, i - start);
}

// Applies the pattern to a line: key (or none, for the first word), blanks,
// one word; whatever follows that word is not read. False when the line does
// not match.
bool matchLine(const std::string& line, const char* key, std::string& word) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (key != nullptr) {
    size_t n = std::strlen(key);
    // The key is compared as a prefix and no blank is required after it: "ZBNMemorySize=8192"
    // matches and gives the word "=8192". A longer name that begins with the key matches as well.
    if (line.compare(i, n, key) != 0) return false;
    i += n;
  }
  word = wordAt(line, i);
  return !word.empty();
}

}  // namespace

ZBN_String ZBN_InstallDirectory(const char* propertiesPath, const char* pattern) {
  ZBN_String result;
  FILE* file = AGF_OpenRegularFileStream(propertiesPath);
  if (file == nullptr) return result;
  std::string line;
  while (readLine(file, kPropertiesLineChars, line)) {
    if (line.find(pattern) == std::string::npos) continue;
    size_t slash = line.find('/');
    // Without a slash, equals becomes npos too, so one test below covers both missing marks. The
    // line "/opt/a=6.0" gives "/opt/a".
    size_t equals = slash == std::string::npos ? slash : line.find('=', slash);
    if (equals != std::string::npos) {
      std::string directory = line.substr(slash, equals - slash);
      if (directory.size() > kInstallDirChars) directory.resize(kInstallDirChars);
      result = directory.c_str();
    }
    // The first line containing the pattern ends the search, even when no directory could be taken
    // from it.
    break;
  }
  std::fclose(file);
  return result;
}

ZBN_String ZBN_SearchConfigurationFile() {
  ZBN_POINT("zbncreg", "ZBN_Environment_Registry");
  // These fixed places come first; the install properties are consulted only when neither file
  // opens.
  for (const char* fixed : {"/opt/fvxi/lil/zbnpnode.cfg", "/opt/vxsi/lil/zbnpnode.cfg"}) {
    std::string path = AGF_HostPath(fixed);
    if (opensForReading(path)) {
      ZBN_TRACE(ZBN_TRACE_FLOW, "Found the cfg file under folder %s", path.c_str());
      return ZBN_String(path.c_str());
    }
  }
  // The install directory, read from the install properties directly.
  std::string properties = AGF_HostPath("/var/vxsi/install.properties");
  std::string candidate;
  for (const char* pattern : {"=6.0", "=6.1"}) {
    ZBN_String directory = ZBN_InstallDirectory(properties.c_str(), pattern);
    // The value may be null, which a std::string must not be built from.
    std::string text = directory.getcValue() != nullptr ? directory.getcValue() : "";
    candidate = AGF_HostPath(text + "/lil/zbnpnode.cfg");
    if (opensForReading(candidate)) {
      ZBN_TRACE(ZBN_TRACE_FLOW, "Found the cfg file under folder %s", candidate.c_str());
      break;
    }
  }
  // When no candidate opens, this is the one built last, for "=6.1", so the result can name a file
  // that does not exist. Reading a value from it then gives an empty text.
  return ZBN_String(candidate.c_str());
}

char* ZBN_Environment_Registry(char* path) {
  ZBN_POINT("zbncreg", "ZBN_Environment_Registry");
  std::lock_guard<std::mutex> guard(registryLock);
  // Only the first call decides: a path given later is ignored, and a first call with null fixes
  // the result of the search.
  if (pZBNEnvironmentRegistry == nullptr) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "parameter=<%s>", path != nullptr ? path : "");
    ZBN_String found = path != nullptr ? ZBN_String(path) : ZBN_SearchConfigurationFile();
    std::snprintf(ZBNEnvironmentRegistry, sizeof ZBNEnvironmentRegistry, "%s", found.getcValue());
    pZBNEnvironmentRegistry = ZBNEnvironmentRegistry;
    ZBN_TRACE(ZBN_TRACE_FLOW, "%s", pZBNEnvironmentRegistry);
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "pZBNEnvironmentRegistry=%#llX",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pZBNEnvironmentRegistry)));
  return pZBNEnvironmentRegistry;
}

ZBN_String ZBN_GetRegistryValue(const char* path, const char* key) {
  ZBN_POINT("zbncreg", "ZBN_GetRegistryValue");
  ZBN_ENTRY();
  ZBN_String result;
  if (path == nullptr || key == nullptr) return result;
  std::string file = path;
  const char* pattern = key;
  // Opened only to tell a directory from a file. In a directory each value has its own file, named
  // after the key.
  if (DIR* directory = opendir(path)) {
    closedir(directory);
    ZBN_TRACE(ZBN_TRACE_FLOW, "opendir %s rc %i", path, 0);
    file += "/";
    file += key;
    pattern = nullptr;  // the first word of the value's file
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Looking for %s in %s", key, file.c_str());
  FILE* input = AGF_OpenRegularFileStream(file.c_str());
  if (input == nullptr) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "fopen %s rc %i", file.c_str(), errno);
    return result;
  }
  bool activateNode = std::strcmp(key, "ZBNActivateNode") == 0;
  std::string line;
  std::string word;
  while (readLine(input, kLineChars, line)) {
    if (!matchLine(line, pattern, word)) continue;
    // Needed because keys match as prefixes: for ZBNActivateNode, a line "ZBNActivateNodeForX 1"
    // would otherwise give "ForX" as the value.
    if (activateNode && wordAt(line, 0).rfind("ZBNActivateNodeFor", 0) == 0) continue;
    // Lets "key=value" be read like "key value": "=8192" becomes "8192".
    if (word[0] == '=') word.erase(0, 1);
    result = word.c_str();
    ZBN_TRACE(ZBN_TRACE_FLOW, "value=<%s>", word.c_str());
    break;
  }
  std::fclose(input);
  return result;
}

ZBN_String ZBN_FindRegistryValue(const char* path, const char*, const char* key, int report) {
  ZBN_POINT("zbncreg", "ZBN_FindRegistryValue");
  ZBN_String result;
  if (path == nullptr || key == nullptr) return result;
  result = ZBN_GetRegistryValue(path, key);
  // An empty result stands for a missing key as well as for a file that did not open.
  if (report != 0 && result.size() == 0) {
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "fopen", "ZBN_FindRegistryValue", "0");
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Value = %s", result.getcValue());
  return result;
}

// The result lies between 4096 and INT_MAX unless the default is used: "100" and "abc" give 4096,
// "5000" gives 5000, "-1" gives INT_MAX. strtoll stops at its own 64-bit bounds, so even longer
// numbers end up at INT_MAX.
uint32_t ZBN_AreaSizeOf(ZBN_String value) {
  if (value.size() == 0) return kDefaultAreaSize;
  const char* text = value.getcValue();
  if (text == nullptr) return kDefaultAreaSize;
  // Base 10 as strtoll reads it: text that is no number gives 0. Read in 64
  // bits, so a number past 32 bits is never wrapped to a small size: it and
  // every negative number count as above the most.
  const long long number = std::strtoll(text, nullptr, 10);
  if (number < 0 || number > INT_MAX) return static_cast<uint32_t>(INT_MAX);
  if (number <= 4096) return 4096;
  return static_cast<uint32_t>(number);
}

uint32_t ZBN_AreaSize() {
  return ZBN_AreaSizeOf(ZBN_FindRegistryValue(ZBN_Environment_Registry(nullptr), "", "ZBNMemorySize"));
}

ZBN_String ZBN_TempDirectoryFrom(const char* configurationPath) {
  ZBN_String value = ZBN_FindRegistryValue(configurationPath, "", "ZBNTempDirectory");
  if (value.size() == 0) return ZBN_String(AGF_HostPath("/tmp/").c_str());
  // The value is not empty here, so the index is valid. The result ends in a slash, "/var/tmp"
  // becoming "/var/tmp/", and a file name can be appended directly.
  unsigned short last = value.getwcValue()[value.size() - 1];
  if (last != '/') value += "/";
  return value;
}

ZBN_String ZBN_TempDirectory() {
  static std::once_flag once;
  static ZBN_String* directory = nullptr;
  // The string is never freed, so it stays valid for code that runs while static objects are
  // destroyed at exit. Callers get a copy.
  std::call_once(once, [] { directory = new ZBN_String(ZBN_TempDirectoryFrom(ZBN_Environment_Registry(nullptr))); });
  return *directory;
}

}  // namespace zbn
