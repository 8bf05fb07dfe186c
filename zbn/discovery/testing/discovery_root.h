// A simulated broker installation under a private root for self-discovery
// tests: AGF_HOST_ROOT points at a new short temporary directory (registry
// paths must stay below 208 characters), removed again with everything in it.
// Registries, profile scripts, the package list, the install properties and
// the toolkit files are written as plain files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zbn::testing {

class DiscoveryRoot {
 public:
  DiscoveryRoot();
  ~DiscoveryRoot();
  DiscoveryRoot(const DiscoveryRoot&) = delete;
  DiscoveryRoot& operator=(const DiscoveryRoot&) = delete;

  const std::string& root() const { return root_; }
  // root + an absolute path.
  std::string path(const std::string& absolute) const { return root_ + absolute; }

  // Writes a file (creating its directories); mode 0755 when executable.
  static void writeFile(const std::string& path, const std::string& text, bool executable = false);
  static void makeDirectory(const std::string& path);

  // The values every refresh requires, with a queue manager.
  static std::map<std::string, std::string> requiredValues(const std::string& qmgr);
  // A component directory directory/name of the older layout holding values.
  static void writeOlderComponent(const std::string& registry, const std::string& name,
                                  const std::map<std::string, std::string>& values);
  // A component directory directory/name/CurrentVersion of the version-6
  // layout; for a broker (no ComponentType) also its HTTP listener values.
  static void writeVersion6Component(const std::string& registry, const std::string& name,
                                     const std::map<std::string, std::string>& values, bool withHttp);
  // A profile script that prints text of its own and sets VXSI_REGISTRY.
  static void writeProfile(const std::string& path, const std::string& vxsiRegistry,
                           const std::string& extraLines = "");
  // The package-list program "/bin/rpm" printing lines for "-qa".
  void writePackageList(const std::vector<std::string>& lines) const;
  // Sets up the broker stand-in's administration commands for the tests: their
  // directory (given) first on PATH, VXSI_TEST_RECORD=1 so that each records
  // its argument vector below the root, and no VXSI_REGISTRY.
  static void useStandInCommands(const std::string& binDir);
  // The argument vector the stand-in command last recorded (its name, each
  // argument, and "VXSI_REGISTRY=..." when it ran with one); empty when it did
  // not run.
  std::vector<std::string> recorded(const std::string& command) const;

 private:
  std::string root_;
  std::string savedRoot_;
  bool hadRoot_ = false;
};

}  // namespace zbn::testing
