// vxsiinst: completes the simulated installation of the broker product below
// the root prefix, for the broker agent's self-discovery.
//   vxsiinst broker LAYOUT NAME QMGR     an older-layout broker in /var/LAYOUT/registry
//                                        (LAYOUT fvxi, fvxps or vxsi)
//   vxsiinst broker6 DIR NAME QMGR       a version-6 broker in DIR/registry
//   vxsiinst configmgr LAYOUT QMGR       the configuration manager of an older layout
//   vxsiinst configmgr6 DIR NAME QMGR    a version-6 configuration manager
//   vxsiinst uns LAYOUT QMGR             the user name server of an older layout
//   vxsiinst uns6 DIR NAME QMGR          a version-6 user name server
//   vxsiinst profile PATH DIR            a profile script that sets VXSI_REGISTRY=DIR
//   vxsiinst release 6.0|6.1 DIR         an installation line of /var/vxsi/install.properties
//                                        and its profile DIR/bin/vxsiprofile
//   vxsiinst package LINE                a line of the package list; installs /bin/rpm
//   vxsiinst toolkit 6                   the version 6 development toolkit
//   vxsiinst toolkit 6.1 VERSION         the version 6.1 toolkit and its installer files
// DIR and PATH are absolute and written as given (take them inside the root).
// Exit status 0 on success, 1 when refused, 2 for wrong arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "agf/host_path.h"
#include "agf/standard_streams.h"
#include "broker/deployment.h"
#include "broker/paths.h"
#include "broker/tools/support.h"

namespace {

int usage() {
  std::puts(
      "usage: vxsiinst broker LAYOUT NAME QMGR | broker6 DIR NAME QMGR | configmgr LAYOUT QMGR |\n"
      "       configmgr6 DIR NAME QMGR | uns LAYOUT QMGR | uns6 DIR NAME QMGR | profile PATH DIR |\n"
      "       release 6.0|6.1 DIR | package LINE | toolkit 6 | toolkit 6.1 VERSION");
  return 2;
}

int refuse(const std::string& text) {
  std::printf("VXSIINST: %s\n", text.c_str());
  return 1;
}

bool makeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool writeFile(const std::string& path, const std::string& text, bool append = false) {
  if (!makeDirectories(path.substr(0, path.rfind('/')))) return false;
  std::ofstream out(path, append ? std::ios::app : std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

using Values = std::vector<std::pair<std::string, std::string>>;

Values brokerValues(const std::string& qmgr) {
  return {{"BrokerUUID", broker::newUuid()},
          {"QueueManagerName", qmgr},
          {"AdminAgentPID", "0"},
          {"DataSourceName", "BRKDB"},
          {"MigrationNeeded", "no"},
          {"VXTrustedQueueManager", "no"},
          {"StatisticsMajorInterval", "60"},
          {"ConfigurationTimeout", "300"},
          {"ConfigurationDelayTimeout", "60"},
          {"PubSubAccessControl", "no"},
          {"UserNameServerQueueManagerName", qmgr}};
}

Values componentValues(const std::string& qmgr) {
  return {{"QueueManagerName", qmgr}, {"AdminAgentPID", "0"}, {"UserNameServerQueueManagerName", qmgr}};
}

int writeValues(const std::string& dir, const Values& values) {
  for (const auto& [name, text] : values)
    if (!writeFile(dir + "/" + name, text + "\n")) return refuse("cannot write " + dir + "/" + name);
  return 0;
}

std::string olderRegistry(const std::string& layout) {
  if (layout != "fvxi" && layout != "fvxps" && layout != "vxsi") return "";
  return AGF_HostPath("/var/" + layout + "/registry");
}

int olderComponent(const std::string& layout, const std::string& name, const Values& values) {
  std::string registry = olderRegistry(layout);
  if (registry.empty()) return refuse("layout '" + layout + "' is not fvxi, fvxps or vxsi");
  if (!broker::validBrokerName(name)) return refuse("'" + name + "' is not one directory name");
  return writeValues(registry + "/" + name, values);
}

int version6Component(const std::string& dir, const std::string& name, Values values, const char* type) {
  if (dir.empty() || dir.front() != '/') return refuse("'" + dir + "' is not an absolute path");
  if (!broker::validBrokerName(name)) return refuse("'" + name + "' is not one directory name");
  const std::string current = dir + "/registry/" + name + "/CurrentVersion";
  if (type != nullptr) values.emplace_back("ComponentType", type);
  values.emplace_back("FADLevel", "4");
  if (int rc = writeValues(current, values); rc != 0) return rc;
  if (type != nullptr) return 0;
  if (int rc = writeValues(current + "/HTTPListener", {{"traceLevel", "none"}, {"traceSize", "1024"}}); rc != 0)
    return rc;
  return writeValues(current + "/HTTPListener/HTTPConnector", {{"port", "7080"}});
}

int package(const std::string& line) {
  if (line.find('\n') != std::string::npos) return refuse("a package line is one line");
  if (!writeFile(AGF_HostPath(broker::kVxsiDir) + "/packages", line + "\n", true))
    return refuse("cannot write the package list");
  const std::string rpm = AGF_HostPath("/bin/rpm");
  const std::string program = broker::tools::programPath("vxsirpm");
  unlink(rpm.c_str());
  if (!makeDirectories(rpm.substr(0, rpm.rfind('/'))) || symlink(program.c_str(), rpm.c_str()) != 0)
    return refuse("cannot install " + rpm);
  return 0;
}

int toolkit(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[1] == "6")
    return makeDirectories(AGF_HostPath("/opt/orv/Quelbrook")) ? 0 : refuse("cannot make the toolkit directory");
  if (a.size() != 3 || a[1] != "6.1") return usage();
  const std::string installer = AGF_HostPath("/opt/orv/Installer");
  const std::string data = AGF_HostPath("/var/orv/InstallerData");
  bool ok = writeFile(AGF_HostPath("/etc/.orv/registry/Tarnholm.dat"), "location=" + installer + "\n") &&
            writeFile(installer + "/eclipse/configuration/config.ini", "cic.appDataLocation=" + data + "\n") &&
            writeFile(data + "/installed.xml",
                      "<installed>\n<offering id='plovane.toolkit'>\n<property name='cic.info.version' value='" +
                          a[2] + "'/>\n</offering>\n</installed>\n");
  return ok ? 0 : refuse("cannot write the installer files");
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return usage();
  const std::string& what = a[0];
  if (what == "broker" && a.size() == 4) return olderComponent(a[1], a[2], brokerValues(a[3]));
  if (what == "broker6" && a.size() == 4) return version6Component(a[1], a[2], brokerValues(a[3]), nullptr);
  if (what == "configmgr" && a.size() == 3) return olderComponent(a[1], "ConfigMgr", componentValues(a[2]));
  if (what == "configmgr6" && a.size() == 4)
    return version6Component(a[1], a[2], componentValues(a[3]), "ConfigMgr");
  if (what == "uns" && a.size() == 3) return olderComponent(a[1], "UserNameServer", componentValues(a[2]));
  if (what == "uns6" && a.size() == 4) return version6Component(a[1], a[2], componentValues(a[3]), "UserNameServer");
  if (what == "profile" && a.size() == 3) {
    if (a[2].find('\'') != std::string::npos) return refuse("the registry directory holds a quote");
    return writeFile(a[1], "echo 'broker product environment'\nVXSI_REGISTRY='" + a[2] + "'\nexport VXSI_REGISTRY\n")
               ? 0
               : refuse("cannot write " + a[1]);
  }
  if (what == "release" && a.size() == 3 && (a[1] == "6.0" || a[1] == "6.1")) {
    if (a[2].empty() || a[2].front() != '/' || a[2].find('=') != std::string::npos)
      return refuse("'" + a[2] + "' is not an absolute path without '='");
    std::string line = "home" + a[2] + "=" + a[1] + ".0.0\n";
    bool ok = writeFile(AGF_HostPath(broker::kVxsiDir) + "/install.properties", line, true) &&
              writeFile(a[2] + "/bin/vxsiprofile", "PATH='" + a[2] + "/bin':\"$PATH\"; export PATH\n");
    return ok ? 0 : refuse("cannot write the installation files");
  }
  if (what == "package" && a.size() == 2) return package(a[1]);
  if (what == "toolkit") return toolkit(a);
  return usage();
}
