/*
 * Derives the paths of a broker from its name and the registry root, and judges whether a name can
 * be used for a new broker. brokerFiles asks vxsiRegistry for the root on each call, so a change
 * of the environment shows in the next result. It does not check the name itself;
 * newBrokerNameProblem runs validBrokerName first and only then builds paths to measure them.
 */
#include "broker/paths.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "agf/host_path.h"

namespace broker {

std::string vxsiRegistry() { return vxsiRegistryOf(std::getenv("VXSI_REGISTRY"), std::getenv("AGF_HOST_ROOT")); }

std::string vxsiRegistryOf(const char* named, const char* hostRoot) {
  // Inside a version-6 profile the registry is the one the profile names.
  if (named != nullptr && named[0] == '/') return named;
  // A relative or empty VXSI_REGISTRY ends here too, just as an unset one does.
  return AGF_HostPathUnder(hostRoot, kVxsiDir);
}

namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

BrokerFiles brokerFiles(std::string_view name) {
  BrokerFiles f;
  std::string n(name);
  f.name = n;
  f.registry = vxsiRegistry();
  f.registryEntry = f.registry + "/registry/" + n;
  // An entry of the older layout holds its values itself.
  bool older = isDirectory(f.registryEntry) && !isDirectory(f.registryEntry + "/CurrentVersion");
  // An entry that does not exist yet is not a directory, so it counts as the newer layout and gets
  // "/CurrentVersion".
  f.values = older ? f.registryEntry : f.registryEntry + "/CurrentVersion";
  f.workDir = f.registry + "/work/" + n;
  f.deployment = f.workDir + "/deployment";
  f.log = f.workDir + "/broker.log";
  f.pidFile = f.workDir + "/qfnbroker.pid";
  f.lockFile = f.workDir + "/qfnbroker.lock";
  f.ipcDir = f.workDir + "/ipc";
  f.socket = f.ipcDir + "/control.sock";
  f.plugins64 = f.workDir + "/plugins64";
  f.plugins32 = f.workDir + "/plugins32";
  return f;
}

bool validBrokerName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  // A string_view can carry a NUL, at which the C calls that take a path would stop reading.
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates) without control characters.
bool plainUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t more;
    // least is the smallest code point that needs this many bytes. The pair C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong.
    uint32_t code, least;
    if ((c & 0xe0) == 0xc0) more = 1, code = c & 0x1f, least = 0x80;
    else if ((c & 0xf0) == 0xe0) more = 2, code = c & 0x0f, least = 0x800;
    else if ((c & 0xf8) == 0xf0) more = 3, code = c & 0x07, least = 0x10000;
    else return false;
    // The last continuation byte sits at i + more, so that index must exist: a lone C3 at the end
    // of the text is refused before byte() reads past it.
    if (i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((byte(i + k) & 0xc0) != 0x80) return false;
      code = (code << 6) | (byte(i + k) & 0x3f);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code < 0xa0))
      return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string newBrokerNameProblem(std::string_view name) {
  const std::string quoted = "broker name '" + std::string(name) + "'";
  if (!validBrokerName(name)) return quoted + " is not one directory name";
  if (name.front() == '-') return quoted + " must not begin with '-'";
  if (!plainUtf8(name)) return quoted + " is not UTF-8 text without control characters";
  const size_t longest = brokerFiles(name).values.size() + std::string_view("/HTTPListener/HTTPConnector/port").size();
  if (longest > kAgentPathBytes) {
    // With the registry at "/var/vxsi" and the newer layout, 66 bytes are fixed: a name of 150
    // bytes makes 216, the excess is 9 and the room 141. When the fixed part alone is over the
    // limit, room is 0 rather than a wrapped unsigned number.
    const size_t excess = longest - kAgentPathBytes;
    const size_t room = name.size() > excess ? name.size() - excess : 0;
    return quoted + " is too long for the broker agent (at most " + std::to_string(room) + " bytes here)";
  }
  return "";
}

std::optional<std::string> readValue(const std::string& dir, const std::string& name) {
  std::ifstream in(dir + "/" + name);
  if (!in) return std::nullopt;
  // Stays empty for a file that opens but holds no word, so the caller can tell an empty value
  // from an unreadable one.
  std::string word;
  in >> word;
  return word;
}

}  // namespace broker
