// The agent's identity as the framework knows it, and the text helpers.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>

#include "agf/agf.h"
#include "agf/framework_internal.h"
#include "clock/clock.h"

namespace {

// The one record behind the setters and getters below, read and written under its mutex. Its texts
// start empty, except the separator.
struct Identity {
  std::mutex mutex;
  std::string hostname, nodeType, subsystemId, separator = ":", product, version;
  // Every affinity set, in order; a deque keeps each text where it is, so the
  // last one's text stays valid as it is handed out.
  std::deque<std::string> affinities;
  // Kept apart from the text: AGF_SetHostname(nullptr) stores an empty name that still takes
  // precedence over the environment and the machine name.
  bool hostnameSet = false;
  bool currencySet = false;
  int currencyVersion = 0;
  int currencyInterval = 0;
  // Texts handed out stay valid until the next call on any thread that changes them.
  std::string hostnameOut, originnodeOut;
};

// Built on the first call, which C++ makes thread-safe, so a setter may run even while other
// static objects are being constructed.
Identity& identity() {
  static Identity instance;
  return instance;
}

// The member pointer picks the field, so one locked assignment serves several setters. Null is
// stored as an empty text.
void setText(std::string Identity::*field, const char* value) {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.*field = value != nullptr ? value : "";
}

// Returns 1 and leaves the field as it was when the value is null, empty or longer than
// AGF_MAX_IDENTITY_PART bytes; exactly that length is accepted. It takes no lock itself, as
// setText does.
int setIdentityPart(std::string Identity::*field, const char* value) {
  if (value == nullptr || *value == '\0' || std::strlen(value) > static_cast<size_t>(AGF_MAX_IDENTITY_PART)) return 1;
  setText(field, value);
  return 0;
}

// Cuts the name at its first dot: "box.lan" gives "box". Without a dot, find returns npos and
// substr keeps the whole name.
std::string machineShortName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "localhost";
  std::string text(name);
  return text.substr(0, text.find('.'));
}

// The caller must hold id.mutex; it is not recursive, so locking it here would deadlock. A name
// set by AGF_SetHostname wins, then a non-empty QNAGF_HOSTNAME, then the machine's short name.
std::string hostnameLocked(Identity& id) {
  if (id.hostnameSet) return id.hostname;
  const char* fromEnvironment = std::getenv("QNAGF_HOSTNAME");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
  return machineShortName();
}

}  // namespace

void AGF_SetAffinity(const char* affinity) {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.affinities.emplace_back(affinity != nullptr ? affinity : "");
}
int AGF_SetNodeType(const char* type) { return setIdentityPart(&Identity::nodeType, type); }
int AGF_SetSubsystemId(const char* name) { return setIdentityPart(&Identity::subsystemId, name); }
void AGF_SetSeparator(const char* separator) { setText(&Identity::separator, separator); }
void AGF_SetCurrency(int version, int interval) {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.currencySet = true;
  id.currencyVersion = version;
  id.currencyInterval = interval;
}

void AGF_SetHostname(const char* name) {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.hostname = name != nullptr ? name : "";
  id.hostnameSet = true;
}

void AGF_SetProduct(const char* code, const char* version) {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.product = code != nullptr ? code : "";
  id.version = version != nullptr ? version : "";
}

const char* AGF_GetHostname() {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  id.hostnameOut = hostnameLocked(id);
  return id.hostnameOut.c_str();
}

// A name given to AGF_SetHostname stands for the whole text. Otherwise the parts are joined:
// "QM1", "box" and "VX" give "QM1:box:VX".
const char* AGF_GetOriginnode() {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  if (id.hostnameSet) {
    id.originnodeOut = id.hostname;
  } else {
    id.originnodeOut = id.subsystemId + ":" + hostnameLocked(id) + ":" + id.nodeType;
  }
  // The cut is made at the end, so an overlong text loses its node type first.
  if (id.originnodeOut.size() > 128) id.originnodeOut.resize(128);
  return id.originnodeOut.c_str();
}

const char* AGF_GetNodeInfo(const char*) { return "Linux x86_64"; }
const char* AGF_GetNodeLocation(const char*) { return ""; }
const char* RemoteManagerProductAffinity() {
  Identity& id = identity();
  std::lock_guard<std::mutex> hold(id.mutex);
  return id.affinities.empty() ? "" : id.affinities.back().c_str();
}

void DetermineLocalHost(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  std::string name = machineShortName();
  // Cuts a name that is too long and still terminates it: a size of 33 holds up to 32 characters.
  std::snprintf(buffer, static_cast<size_t>(size), "%s", name.c_str());
}

const char* AGF_GetCurrentHSV() {
  const char* server = std::getenv("AGF_HUB_SERVER");
  // Unset and empty both give null. The pointer leads into the environment itself, so a later
  // change of the variable can invalidate it.
  return server != nullptr && *server != '\0' ? server : nullptr;
}
int AGF_IsInternationalizedHSV() {
  const char* setting = std::getenv("AGF_I18N");
  return setting != nullptr && std::strcmp(setting, "0") == 0 ? 0 : 1;
}

// The destination needs maximum + 1 bytes, as the NUL comes after the text. For "QM1" padded to 8
// blanks-included bytes, the first loop counts to 8 and the second goes back to 3. A null source
// or a maximum of 0 gives an empty text.
void AGF_CopyUnpad(char* destination, const char* source, int maximum) {
  if (destination == nullptr) return;
  size_t length = 0;
  if (source != nullptr && maximum > 0) {
    while (length < static_cast<size_t>(maximum) && source[length] != '\0') ++length;
    while (length > 0 && source[length - 1] == ' ') --length;
    std::memcpy(destination, source, length);
  }
  destination[length] = '\0';
}

// Writes exactly 16 digits and no NUL, whatever the second argument says. The first digit is 1
// from the year 2000 on: 5 March 2024, 14:07:09.042 has tm_year 124 and gives "1240305140709042".
void AGF_GenerateTimeStamp(char* buffer, int) {
  if (buffer == nullptr) return;
  const auto now = agf::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d%02d%03d", local.tm_year >= 100 ? 1 : 0,
                local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  std::memcpy(buffer, text, 16);
}

agf::wire::AgentInfo agf::registeredAgentInfo() {
  wire::AgentInfo info;
  {
    Identity& id = identity();
    std::lock_guard<std::mutex> hold(id.mutex);
    info.product = id.product;
    info.version = id.version;
    info.affinities.assign(id.affinities.begin(), id.affinities.end());
    info.hostname = hostnameLocked(id);
    info.separator = id.separator;
    info.nodeType = id.nodeType;
    info.currencySet = id.currencySet;
    info.currencyVersion = id.currencyVersion;
    info.currencyInterval = id.currencyInterval;
  }
  // Has to follow the block above: AGF_GetOriginnode locks the same mutex, and calling it with the
  // lock held would deadlock. A setter running in between can therefore show in originnode but not
  // in the fields already copied.
  info.originnode = AGF_GetOriginnode();
  for (TableManager* manager : registeredManagers()) {
    info.tables.push_back({manager->TableName(), manager->State().registration});
  }
  for (const SubnodeRecord& record : registeredSubnodes()) {
    info.subnodes.push_back(
        {record.node, record.product, record.version, record.affinities, record.info, record.location, record.address});
  }
  return info;
}
