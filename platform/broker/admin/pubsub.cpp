/*
 * Splits topics into levels to match them against patterns, and with that match finds the
 * subscribers of a publication and the retained publications a pattern selects. Subscribers sit in
 * a vector in order of registration and are told apart by pattern plus identity; retained bodies
 * sit in a map ordered by topic, then subscription point. Commands and configuration text become
 * plain structs without touching this state. Nothing here locks, so callers that share a state
 * between threads must serialise their calls.
 */
#include "broker/admin/pubsub.h"

#include <algorithm>
#include <sstream>

namespace broker::admin {
namespace {

// Empty levels count: "a//b" gives "a", "" and "b", and an empty string gives one empty level. The
// views point into s, whose text must outlive them.
std::vector<std::string_view> levels(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t slash = s.find('/', start);
    out.push_back(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\n' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\n' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

// The correlation identifier counts when both sides use it; when neither does, a difference in
// correlId is ignored.
bool sameIdentity(const Subscriber& a, const Subscriber& b) {
  if (a.correlAsId != b.correlAsId) return false;
  if (a.correlAsId && a.correlId != b.correlId) return false;
  return a.replyQueue == b.replyQueue && a.replyQMgr == b.replyQMgr;
}

}  // namespace

bool topicMatches(std::string_view pattern, std::string_view topic) {
  std::vector<std::string_view> p = levels(pattern), t = levels(topic);
  size_t i = 0;
  for (; i < p.size(); ++i) {
    // Tested before the topic's length, so "a/#" matches "a" too; pattern levels after a "#" are
    // not looked at.
    if (p[i] == "#") return true;  // the rest, also nothing
    if (i >= t.size()) return false;
    if (p[i] != "+" && p[i] != t[i]) return false;
  }
  // Topic levels left over mean no match: "a/+" against "a/b/c" ends with i = 2 of 3 levels.
  return i == t.size();
}

bool PscCommand::has(const std::string& regOpt) const {
  return std::find(regOpts.begin(), regOpts.end(), regOpt) != regOpts.end();
}

std::optional<PscCommand> readPsc(const std::vector<std::string>& folders, std::string* error) {
  std::string why = "no <psc> folder";
  for (const std::string& f : folders) {
    std::string text = trimmed(f);
    if (text.rfind("<psc>", 0) != 0) continue;
    auto root = parseXml(text, &why);
    // A folder that does not parse is passed over, so a later one can still be returned.
    if (!root) continue;
    PscCommand c;
    for (const XmlElement& e : root->children) {
      std::string value = trimmed(e.text);
      if (e.name == "Command") c.command = value;
      else if (e.name == "RegOpt") c.regOpts.push_back(value);
      else if (e.name == "Topic") c.topics.push_back(value);
      else if (e.name == "PubOpt") c.pubOpts.push_back(value);
    }
    return c;
  }
  if (error != nullptr) *error = why;
  return std::nullopt;
}

std::string Subscriber::clientId() const { return "VX:" + replyQMgr + ":" + replyQueue; }

void PubSubState::subscribe(const Subscriber& s) {
  for (Subscriber& old : subscribers_)
    if (old.topic == s.topic && sameIdentity(old, s)) {
      // Replaces the whole record, options and time stamp included, but keeps its place in the
      // order.
      old = s;
      return;
    }
  subscribers_.push_back(s);
}

// Ignores pattern and correlation identifier, so it can remove several identities that share one
// queue.
size_t PubSubState::dropDeliveredTo(const std::string& queue, const std::string& qmgr) {
  return std::erase_if(subscribers_,
                       [&](const Subscriber& s) { return s.replyQueue == queue && s.replyQMgr == qmgr; });
}

int PubSubState::unsubscribe(const Subscriber& s) {
  auto gone = std::remove_if(subscribers_.begin(), subscribers_.end(),
                             [&](const Subscriber& old) { return old.topic == s.topic && sameIdentity(old, s); });
  // Counted before the erase, which invalidates gone.
  int n = static_cast<int>(subscribers_.end() - gone);
  subscribers_.erase(gone, subscribers_.end());
  return n;
}

std::vector<Subscriber> PubSubState::matching(std::string_view topic) const {
  std::vector<Subscriber> out;
  for (const Subscriber& s : subscribers_) {
    if (!topicMatches(s.topic, topic)) continue;
    bool seen = false;
    // One identity may hold "a/#" and "a/+"; for "a/b" the earlier registration is returned, with
    // its options.
    for (const Subscriber& o : out) seen = seen || sameIdentity(o, s);
    if (!seen) out.push_back(s);
  }
  return out;
}

std::vector<RetainedPublication> PubSubState::retainedMatching(std::string_view pattern) const {
  std::vector<RetainedPublication> out;
  for (const auto& [key, body] : retained_)
    if (topicMatches(pattern, key.topic)) out.push_back({key.topic, key.subscriptionPoint, body});
  return out;
}

int PubSubState::deleteAllRetained(const std::string& topic) {
  return static_cast<int>(
      std::erase_if(retained_, [&](const auto& entry) { return entry.first.topic == topic; }));
}

PubSubConfig readPubSubConfig(std::string_view text) {
  PubSubConfig c;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Words are split at white space, so no value can contain a blank; a line with a wrong word
    // count is skipped.
    if (w.size() >= 4 && w.size() <= 5 && w[0] == "neighbour")
      c.neighbours.push_back({w[1], w[2], w[3], w.size() == 5 ? w[4] : ""});
    else if (w.size() == 6 && w[0] == "acl")
      c.acl.push_back({w[1], w[2], w[3], w[4], w[5]});
    else if (w.size() == 3 && w[0] == "configmgr")
      c.configMgrs.push_back({w[1], w[2]});
  }
  return c;
}

}  // namespace broker::admin
