/*
 * Parses and writes the line-based text of groups, flows and nodes, and answers lookups on the
 * result. readDeployment makes two passes: the first goes line by line, checks syntax and limits
 * and hangs each object under the last group or flow, and the second checks attribute values once
 * the objects are complete. The small check functions decide what a word may hold, and parseInt
 * serves both the second pass and DeployFlow::instances. writeDeployment emits the same form, with
 * uuids, so that reading it back creates no new ones.
 */
#include "broker/deployment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cctype>

namespace broker {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes above 0x7F pass, so a label may hold non-ASCII text. The cast to unsigned char keeps such
// bytes from comparing as negative and failing the 0x20 test.
bool validLabel(std::string_view s) {
  if (s.empty() || s.size() > kMaxLabelBytes) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '|' || c == '=' || c == '/') return false;
  }
  return s != "." && s != "..";
}

// Checks the characters and a length of 1 to 64, not the grouping: "1234" passes as well as the
// 36-character form of newUuid.
bool validUuid(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

bool validName(std::string_view s) {
  if (s.empty() || s.size() > kMaxLabelBytes) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// An empty value is allowed. A tab counts as a control character here, although it separates words
// elsewhere.
bool validValue(std::string_view s) {
  if (s.size() > kMaxValueBytes) return false;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Splits a line into words separated by blanks.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Nine digits at most keep v within 999999999, so the sum cannot overflow a 32-bit int. On failure
// out is left untouched, which instances() relies on; "-1" fails at its sign.
bool parseInt(std::string_view s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

std::string DeployObject::value(std::string_view name, std::string_view fallback) const {
  for (const auto& [n, v] : attributes)
    if (n == name) return v;
  return std::string(fallback);
}

// A missing or refused number leaves n at 0 and so gives one instance; "2" gives 3.
int DeployFlow::instances() const {
  int n = 0;
  parseInt(value("additionalInstances", "0"), 0, kMaxAdditionalInstances, n);
  return n + 1;
}

bool DeployFlow::started() const { return value("state", "started") == "started"; }

int DeployGroup::bits() const { return value("bits", "64") == "32" ? 32 : 64; }

// The pointer refers into flows and is valid until that vector changes or the group goes away.
const DeployFlow* DeployGroup::findFlow(std::string_view name) const {
  for (const DeployFlow& f : flows)
    if (f.label == name) return &f;
  return nullptr;
}

const DeployGroup* Deployment::findGroup(std::string_view name) const {
  for (const DeployGroup& g : groups)
    if (g.label == name) return &g;
  return nullptr;
}

std::optional<Deployment> readDeployment(std::string_view text, std::string* error) {
  Deployment d;
  int lineNumber = 0;
  // lineNumber is captured by reference, so a message names whichever line it holds at that
  // moment. The second pass sets it to an object's own line before checking.
  auto fail = [&](const std::string& why) -> std::optional<Deployment> {
    if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  };
  if (text.size() > kMaxDeploymentBytes) return fail("the deployment is longer than 4 MiB");
  // Points at the object that receives the next attributes. Each push_back below may move the
  // vector's elements, so current is set anew right after it.
  DeployObject* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then passes the size and the
    // loop ends.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (line.size() > kMaxLineBytes) return fail("line longer than 8192 bytes");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    line = line.substr(first);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    size_t blank = line.find_first_of(" \t");
    // An '=' before the first blank makes an attribute, so "note=a = b" gives the name "note" and
    // the value "a = b". In "group a=b" the blank comes first, so it is read as an object and its
    // label is refused.
    if (eq != std::string_view::npos && (blank == std::string_view::npos || eq < blank)) {
      if (current == nullptr) return fail("an attribute before the first object");
      std::string_view name = line.substr(0, eq), value = line.substr(eq + 1);
      if (!validName(name)) return fail("attribute name not valid");
      if (!validValue(value)) return fail("attribute " + std::string(name) + ": value too long or with control characters");
      if (current->attributes.size() >= kMaxAttributes) return fail("more than 256 attributes");
      current->attributes.emplace_back(name, value);
      continue;
    }
    std::vector<std::string_view> w = words(line);
    if (w.size() < 2 || w.size() > 3) return fail("expected KIND LABEL [UUID] or NAME=VALUE");
    if (!validLabel(w[1])) return fail("label not valid (1 to 255 bytes, no blanks, '/', '=' or '|')");
    if (w.size() == 3 && !validUuid(w[2])) return fail("uuid not valid");
    DeployObject object;
    object.kind = w[0];
    object.label = w[1];
    object.uuid = w.size() == 3 ? std::string(w[2]) : newUuid();
    object.line = lineNumber;
    if (w[0] == "group") {
      if (d.groups.size() >= kMaxGroups) return fail("more than 64 groups");
      if (d.findGroup(object.label)) return fail("group " + object.label + " twice");
      d.groups.push_back(DeployGroup{object, {}});
      current = &d.groups.back();
    } else if (w[0] == "flow") {
      // back() on an empty vector is undefined, so the parent is tested first. Labels need to be
      // unique within their group only; two groups may each have a flow F.
      if (d.groups.empty()) return fail("a flow outside a group");
      DeployGroup& g = d.groups.back();
      if (g.flows.size() >= kMaxFlows) return fail("more than 256 flows in a group");
      if (g.findFlow(object.label)) return fail("flow " + object.label + " twice in group " + g.label);
      g.flows.push_back(DeployFlow{object, {}});
      current = &g.flows.back();
    } else if (w[0] == "node") {
      // A new group starts without flows, so a node right after it is refused even if an earlier
      // group has flows.
      if (d.groups.empty() || d.groups.back().flows.empty()) return fail("a node outside a flow");
      DeployFlow& f = d.groups.back().flows.back();
      if (f.nodes.size() >= kMaxNodes) return fail("more than 256 nodes in a flow");
      for (const DeployObject& n : f.nodes)
        if (n.label == object.label) return fail("node " + object.label + " twice in flow " + f.label);
      f.nodes.push_back(object);
      current = &f.nodes.back();
    } else {
      return fail("unknown kind " + std::string(w[0]));
    }
  }
  // What the host acts on must be well formed.
  for (const DeployGroup& g : d.groups) {
    lineNumber = g.line;
    std::string bits = g.value("bits", "64");
    if (bits != "32" && bits != "64") return fail("group " + g.label + ": bits must be 32 or 64");
    std::string why;
    // The switches are applied to a temporary, so just the verdict and the reason are used here.
    if (!Switches().apply(g.attributes, &why)) return fail("group " + g.label + ": " + why);
    for (const DeployFlow& f : g.flows) {
      lineNumber = f.line;
      std::string state = f.value("state", "started");
      if (state != "started" && state != "stopped") return fail("flow " + f.label + ": state must be started or stopped");
      // The number itself is dropped; instances() parses the attribute again with the same bounds.
      int n = 0;
      if (!parseInt(f.value("additionalInstances", "0"), 0, kMaxAdditionalInstances, n))
        return fail("flow " + f.label + ": additionalInstances must be 0 to 63");
      for (const DeployObject& node : f.nodes) {
        lineNumber = node.line;
        // This catches both a missing class and an empty "class=".
        if (node.value("class").empty()) return fail("node " + node.label + " has no class");
        if (!Switches().apply(node.attributes, &why)) return fail("node " + node.label + ": " + why);
      }
    }
  }
  return d;
}

std::string writeDeployment(const Deployment& d) {
  std::string out;
  // Groups and flows bind to the DeployObject reference as their base part, so one lambda writes
  // all three kinds. The indent is for the human eye, as the reader drops leading blanks.
  auto object = [&](const DeployObject& o, const char* indent) {
    out += indent + o.kind + " " + o.label + " " + o.uuid + "\n";
    for (const auto& [n, v] : o.attributes) out += std::string(indent) + "  " + n + "=" + v + "\n";
  };
  for (const DeployGroup& g : d.groups) {
    object(g, "");
    for (const DeployFlow& f : g.flows) {
      object(f, "  ");
      for (const DeployObject& n : f.nodes) object(n, "    ");
    }
  }
  return out;
}

std::string newUuid() {
  unsigned char b[16] = {};
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    (void)!read(fd, b, sizeof b);
    close(fd);
  }
  // Marks the bytes as a version 4 uuid: the high half of b[6] becomes 4 (0xA7 turns into 0x47)
  // and the top two bits of b[8] become 10. This has to follow the read, which would overwrite it.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[40];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace broker
