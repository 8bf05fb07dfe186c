/*
 * Builds a throwaway host tree in the temporary directory and points AGF_HOST_ROOT at it, so that
 * code which reads that variable works on plain files. The constructor saves the old value and the
 * destructor puts it back before it deletes the tree. The component, profile and package-list
 * writers go through writeFile, which creates missing parent directories first. The environment
 * belongs to the whole process, so objects that overlap must end in reverse order of construction
 * for the saved values to nest.
 */
#include "zbn/discovery/testing/discovery_root.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zbn::testing {

namespace {
// A non-zero result from remove ends the nftw walk and leaves the remaining entries in place.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
}  // namespace

DiscoveryRoot::DiscoveryRoot() {
  root_ = (std::filesystem::temp_directory_path() / "zsdXXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so root_ holds the final name afterwards.
  if (mkdtemp(root_.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const char* old = std::getenv("AGF_HOST_ROOT");
  hadRoot_ = old != nullptr;
  // Copied before the setenv below, which may invalidate the pointer getenv returned.
  if (hadRoot_) savedRoot_ = old;
  setenv("AGF_HOST_ROOT", root_.c_str(), 1);
  makeDirectory(root_ + "/tmp");
}

DiscoveryRoot::~DiscoveryRoot() {
  if (hadRoot_)
    setenv("AGF_HOST_ROOT", savedRoot_.c_str(), 1);
  else
    unsetenv("AGF_HOST_ROOT");
  // FTW_DEPTH visits contents before their directory, because remove fails on a directory that is
  // not empty. FTW_PHYS does not follow symbolic links, so their targets outside the tree stay.
  nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void DiscoveryRoot::makeDirectory(const std::string& path) {
  // The search starts at 1 to skip the leading slash: "/a/b" makes "/a", then "/a/b" once no slash
  // is left. Results of mkdir are ignored, so existing directories do no harm.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
}

void DiscoveryRoot::writeFile(const std::string& path, const std::string& text, bool executable) {
  makeDirectory(path.substr(0, path.rfind('/')));
  {
    std::ofstream out(path, std::ios::trunc);
    out << text;
  }
  // Set after the inner block has closed and flushed the stream; chmod gives the exact mode
  // whatever the umask is.
  chmod(path.c_str(), executable ? 0755 : 0644);
}

std::map<std::string, std::string> DiscoveryRoot::requiredValues(const std::string& qmgr) {
  return {{"AdminAgentPID", "0"},
          {"DataSourceName", "BRKDB"},
          {"MigrationNeeded", "no"},
          {"VXTrustedQueueManager", "yes"},
          {"ConfigurationTimeout", "300"},
          {"ConfigurationDelayTimeout", "60"},
          {"UserNameServerQueueManagerName", "UNSQM"},
          {"QueueManagerName", qmgr}};
}

void DiscoveryRoot::writeOlderComponent(const std::string& registry, const std::string& name,
                                        const std::map<std::string, std::string>& values) {
  makeDirectory(registry + "/" + name);
  for (const auto& [value, text] : values) writeFile(registry + "/" + name + "/" + value, text + "\n");
}

void DiscoveryRoot::writeVersion6Component(const std::string& registry, const std::string& name,
                                           const std::map<std::string, std::string>& values, bool withHttp) {
  const std::string current = registry + "/" + name + "/CurrentVersion";
  makeDirectory(current);
  for (const auto& [value, text] : values) writeFile(current + "/" + value, text + "\n");
  if (withHttp) {
    writeFile(current + "/HTTPListener/HTTPConnector/port", "7080\n");
    writeFile(current + "/HTTPListener/traceLevel", "debug\n");
    writeFile(current + "/HTTPListener/traceSize", "4096\n");
  }
}

void DiscoveryRoot::writeProfile(const std::string& path, const std::string& vxsiRegistry,
                                 const std::string& extraLines) {
  writeFile(path, "echo 'setting up the broker environment'\nVXSI_REGISTRY='" + vxsiRegistry +
                      "'\nexport VXSI_REGISTRY\n" + extraLines);
}

void DiscoveryRoot::writePackageList(const std::vector<std::string>& lines) const {
  // The quoted 'END' stops the shell from expanding characters such as $ in the listed lines.
  std::string script = "#!/bin/sh\n[ \"$1\" = -qa ] || exit 1\ncat <<'END'\n";
  for (const std::string& line : lines) script += line + "\n";
  script += "END\n";
  writeFile(path("/bin/rpm"), script, true);
}

void DiscoveryRoot::useStandInCommands(const std::string& binDir) {
  const char* path = std::getenv("PATH");
  setenv("PATH", (binDir + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
  setenv("VXSI_TEST_RECORD", "1", 1);
  unsetenv("VXSI_REGISTRY");
}

std::vector<std::string> DiscoveryRoot::recorded(const std::string& command) const {
  // A missing record file leaves the stream failed, so the loop reads nothing and the result is
  // empty.
  std::ifstream in(path("/var/vxsi/record/") + command);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zbn::testing
