// The broker product's administration commands for take-action requests. A
// command runs with an argument vector, its options first, then "--" and the
// component's name; a version-6 component's command runs in a shell that first
// sources the component's profile, with the profile and the command's words as
// positional parameters, never as command text.
#include <cstring>
#include <string>
#include <vector>

#include "agf/host_path.h"
#include "zbn/discovery/discovery_text.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/discovery/self_discovery_support.h"
#include "zbn/discovery/spawn.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

using discovery::copyField;

namespace {

RAS1_EPB kTrace = ZBN_DISCOVERY_TRACE("ZBN_SelfDiscovery");

bool traceDetail() { return (RAS1_Sync(&kTrace) & RAS1_DETAIL) != 0; }

// Indexed by the request number, so the order must follow _RequestType from kRequestStart to
// kRequestChangeProperties.
const char* const kVxsiCommands[] = {"vxsistart",           "vxsistop",         "vxsichangetrace",
                                     "vxsichangeflowstats", "vxsichangebroker", "vxsichangeproperties"};
// Same order as the table above. The null holds the place of the properties change, which this
// family lacks, and VXSICommand then returns kNoCommand.
const char* const kFvxpsCommands[] = {"fvxpsstart",          "fvxpsstop",         "fvxpschangetrace",
                                      "fvxpschangeflowstats", "fvxpschangebroker", nullptr};

// The words of text split at blanks.
std::vector<std::string> splitAtBlanks(const std::string& text) {
  // A run of blanks gives no empty words: "-l debug  -e EG1" becomes four. Quotes have no meaning
  // here.
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The name without its enclosing double quotes (at most 256 characters).
std::string unquoted(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    if (!text.empty()) text.pop_back();
  }
  text.resize(ZBN_UTF8CutLength(text.data(), text.size(), 256));
  return text;
}

// 1 for a release of version 6.0, 2 for 6.1, else 0.
int releaseLevel(const char* release) {
  if (release[0] != '6' || release[1] == 0) return 0;
  if (release[2] == '0') return 1;
  if (release[2] == '1') return 2;
  return 0;
}

}  // namespace

// Chooses the command family, then the version level, then builds the words and runs the command.
// A null name or a request outside the tables gives kNoCommand without running anything.
int ZBN_SelfDiscovery::VXSICommand(_RequestType request, int componentType, char* componentName,
                                   int stopQueueManager, char* options) {
  int result = kNoCommand;
  if (componentName == nullptr) return result;
  const std::string name = unquoted(componentName);

  bool fvxps = false;
  // Only a version-2 product has a choice of family. Type 2 means fvxps and type 1 means vxsi; any
  // other type is settled by the registry in which the name was discovered.
  if (productVersion_[0] == '2') {
    if (componentType == 2) {
      fvxps = true;
    } else if (componentType != 1) {
      int matches = 0;
      int registryType = -1;
      getDataLock();
      // These two names are looked up among the other components, every other name among the
      // brokers.
      if (ZBNstricmp(name.c_str(), "ConfigMgr") == 0 || ZBNstricmp(name.c_str(), "UserNameServer") == 0) {
        for (OtherComponentDiscoveredData* c = components_; c != nullptr; c = c->next) {
          if (ZBNstricmp(c->name, name.c_str()) != 0) continue;
          ++matches;
          registryType = c->registryType;
        }
      } else {
        for (BrokerDiscoveredData* b = brokers_; b != nullptr; b = b->next) {
          if (ZBNstricmp(b->brokerNameNative, name.c_str()) != 0) continue;
          ++matches;
          registryType = b->registryType;
        }
      }
      releaseDataLock();
      // A name found in both registries could mean either component, so no command runs. A name
      // not found at all keeps the vxsi family.
      if (matches > 1) return kAmbiguousName;
      fvxps = matches == 1 && registryType == kFvxpsRegistry;
    }
  }

  // Finds whether the command needs a profile. The brokers are searched last, so a broker's level
  // replaces that of a component with the same name. Records without a 6.0 or 6.1 release are
  // passed over.
  int versionLevel = 0;
  getDataLock();
  for (OtherComponentDiscoveredData* c = components_; c != nullptr; c = c->next) {
    if (ZBNstricmp(c->name, name.c_str()) == 0 && releaseLevel(c->release) != 0) {
      versionLevel = releaseLevel(c->release);
      break;
    }
  }
  for (BrokerDiscoveredData* b = brokers_; b != nullptr; b = b->next) {
    if (ZBNstricmp(b->brokerNameNative, name.c_str()) == 0 && releaseLevel(b->release) != 0) {
      versionLevel = releaseLevel(b->release);
      break;
    }
  }
  releaseDataLock();

  // Two forms are built side by side: arguments is the text for the trace, with the name first and
  // as given, and words is what runs. For "B" in quotes with a queue manager stop, the text is the
  // quoted name and -q, the words are -q, -- and B.
  std::string arguments = std::string("  ") + componentName;
  std::vector<std::string> words;
  if (stopQueueManager != 0) {
    arguments += " -q";
    words.emplace_back("-q");
  }
  if (options != nullptr) {
    arguments += " ";
    arguments += options;
    for (std::string& word : splitAtBlanks(options)) words.push_back(std::move(word));
  }
  // Shortens the traced text only; the words that run keep their full length.
  if (arguments.size() > 1023) arguments.resize(1023);
  // The name comes last, after "--", which ends the command's options: a name
  // that begins with '-' is never read as one.
  words.emplace_back("--");
  words.push_back(name);

  const char* command = nullptr;
  // The range test guards the table index, since a caller can cast any number to _RequestType.
  if (request >= kRequestStart && request <= kRequestChangeProperties)
    command = fvxps ? kFvxpsCommands[request] : kVxsiCommands[request];
  if (command != nullptr) result = runAdministrationCommand(command, arguments, words, versionLevel, name);
  return result;
}

// Takes the arguments as one string with the name first and moves the name to the end: BRK -g 30
// runs as -g 30 -- BRK.
int ZBN_SelfDiscovery::spawnUtil(const char* commandName, char* argumentString, int versionLevel,
                                 char* componentName) {
  std::string arguments = argumentString != nullptr ? argumentString : "";
  std::vector<std::string> words = splitAtBlanks(arguments);
  if (!words.empty() && words.front().size() >= 2 && words.front().front() == '"' && words.front().back() == '"')
    words.front() = words.front().substr(1, words.front().size() - 2);
  // The options first, then "--" and the name, as VXSICommand runs it.
  if (!words.empty()) {
    std::string name = std::move(words.front());
    words.erase(words.begin());
    words.emplace_back("--");
    words.push_back(std::move(name));
  }
  return runAdministrationCommand(commandName, arguments, words, versionLevel,
                                  componentName != nullptr ? componentName : "");
}

// Runs the command directly below version level 1, otherwise inside the component's profile. The
// words must already be in their final order; arguments serves the trace alone.
int ZBN_SelfDiscovery::runAdministrationCommand(const char* commandName, const std::string& arguments,
                                                const std::vector<std::string>& words, int versionLevel,
                                                const std::string& componentName) {
  const std::string commandLine = std::string(commandName) + " " + arguments;
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Command call: %s\n", commandLine.c_str());
  int result = kNoCommand;
  if (versionLevel < 1) {
    // A command that is not on the search path leaves the first word empty and counts as failed
    // without a program being started.
    std::vector<std::string> argv{ZBN_FindOnSearchPath(commandName)};
    argv.insert(argv.end(), words.begin(), words.end());
    result =
        argv.front().empty() ? kCommandFailed : ZBN_RunProgram(argv, nullptr, 0, kAdministrationCommandSeconds);
  } else {
    std::string profile;
    getDataLock();
    BrokerDiscoveredData* broker = brokers_;
    // Compares the exact name, whereas VXSICommand looks names up ignoring case.
    while (broker != nullptr && std::strcmp(broker->brokerNameNative, componentName.c_str()) != 0)
      broker = broker->next;
    // Copied under the lock, so the command itself runs without holding it.
    if (broker != nullptr && broker->profilePath[0] != 0) profile = std::string(broker->profilePath).substr(0, 511);
    releaseDataLock();
    if (!profile.empty()) {
      if (traceDetail())
        RAS1_Printf(&kTrace, __LINE__, "Broker %s use vxsiprofile %s", componentName.c_str(), profile.c_str());
    } else {
      std::string properties;
      std::string installDirectory;
      if (discovery::readFile(AGF_HostPath("/var/vxsi/install.properties"), 1 << 20, &properties))
        installDirectory = installDirectoryFromProperties(properties, versionLevel == 1 ? "=6.0" : "=6.1");
      else if (traceDetail())
        RAS1_Printf(&kTrace, __LINE__, "Open temp file return false\n");
      profile = installDirectory + "/bin/vxsiprofile";
      getDataLock();
      // Kept in the record so that the broker's next command skips the properties file. Without a
      // record the path serves this call only.
      if (broker != nullptr) copyField(broker->profilePath, sizeof broker->profilePath, profile.c_str());
      releaseDataLock();
      if (traceDetail())
        RAS1_Printf(&kTrace, __LINE__, "Add new profile path %s to broker %s", profile.c_str(),
                    componentName.c_str());
    }
    // The word "sh" becomes $0, the profile $1 and the command $2. After the shift, "$@" holds the
    // command and its words, each still one argument, so blanks or semicolons in a name stay data.
    // The && links stop everything when the profile fails, and exec puts the command in the
    // shell's place.
    std::vector<std::string> argv{"/bin/sh", "-c", ". \"$1\" && shift && exec \"$@\"", "sh", profile, commandName};
    argv.insert(argv.end(), words.begin(), words.end());
    // The last argument names the command in messages about its output, which would otherwise
    // carry the shell's name.
    result = ZBN_RunProgram(argv, nullptr, 0, kAdministrationCommandSeconds, commandName);
  }
  if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "Command return code: %d\n", result);
  // Both branches have replaced kNoCommand by now, so callers get 0 or kCommandFailed; the
  // command's own exit code appears only in the trace.
  if (result != 0) result = kCommandFailed;
  return result;
}

}  // namespace zbn
