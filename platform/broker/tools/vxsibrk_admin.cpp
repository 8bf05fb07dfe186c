// vxsibrk's verbs for a running broker's administration face:
//   vxsibrk publish BROKER TOPIC [BODY-FILE] [--retained] [--point POINT]
//   vxsibrk switch BROKER NAME VALUE
//   vxsibrk burst BROKER N
//   vxsibrk flow BROKER GROUP FLOW NAME VALUE
//   vxsibrk event BROKER KIND [ACTION] [NAME]
#include <cstdio>
#include <fstream>
#include <sstream>

#include "broker/control.h"
#include "broker/paths.h"
#include "broker/tools/broker_events.h"
#include "broker/tools/staged_deployment.h"
#include "broker/tools/vxsibrk_admin.h"

namespace broker::tools {
namespace {

// 1 << 20 is 1048576 bytes. publish refuses only a longer file, so one of exactly this size still
// goes out.
constexpr size_t kMaxBody = 1 << 20;

// Prints on standard output. The 1 becomes the program's exit status, because main returns what
// adminCommand gives it.
int refuse(const std::string& text) {
  std::printf("VXSIBRK: %s\n", text.c_str());
  return 1;
}

// Request lines are joined with single blanks, so an empty word, or one with a blank or line break
// inside, would shift or split the fields after it.
bool oneWord(const std::string& s) { return !s.empty() && s.find_first_of(" \t\r\n") == std::string::npos; }

// How long a verb waits for the broker's answer (platform clock, at least the
// floor of a wait on another process); a flow setting is a deployment change.
constexpr double kReplySeconds = 120;

// Sends a request line and optional raw bytes; prints the broker's answer.
int request(const std::string& name, const std::string& line, const std::string& bytes = "") {
  // Checked before brokerFiles builds any path from the name.
  if (!validBrokerName(name)) return refuse("broker name '" + name + "' is not one directory name");
  BrokerFiles f = brokerFiles(name);
  std::string problem;
  const BrokerState state = brokerState(f, &problem);
  if (state == BrokerState::kUnknown) return refuse("broker '" + name + "' cannot be reached by this user: " + problem);
  if (state == BrokerState::kStopped) return refuse("broker '" + name + "' is not running");
  // Only the request line counts towards this limit; the raw bytes are passed to sendControl
  // separately.
  if (line.size() > kMaxRequest) return refuse("the request is longer than 1024 bytes");
  // rfind from position 0 matches only at the start of the line: "flow G F state stopped" is a
  // change, "publish flow plain 0" is not.
  const bool change = line.rfind("flow ", 0) == 0;
  const double seconds = change ? kDeployReplySeconds : kReplySeconds;
  NoAnswer why;
  auto reply = sendControl(f.socket, line, seconds, bytes, &why);
  // Tried before the messages below, which say that the broker runs: one that ended during a flow
  // change must not be reported that way. When this returns false, the cause is still open and the
  // next checks name it.
  if (!reply && change && settleEndedBroker(vxsiRegistry(), name, f, why.closed))
    return refuse("broker '" + name + "' ended without answering; the deployment before the change is in force");
  // Its socket removed, say: the broker makes it again within a second.
  if (!reply && why.connectError != 0)
    return refuse("broker '" + name + "' runs, but " + cannotConnectText(f.socket, why.connectError) +
                  (change ? "; the setting before it is in force" : ""));
  // No connect error and still no reply, so the wait ran out. %g writes a limit of 120 as "120",
  // without trailing zeros.
  if (!reply) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    return refuse("broker '" + name + "' does not answer within " + limit + " seconds" +
                  (change ? "; the setting before it is in force" : ""));
  }
  // The broker did answer, but with a refusal; its own text is shown and the exit status is 1.
  if (!reply->ok) return refuse(reply->error);
  std::puts("Done.");
  return 0;
}

// a[1] is the broker and a[2] the topic; adminCommand has made sure that both exist. The options
// and the one optional file start at a[3] and may come in any order.
int publish(const std::vector<std::string>& a) {
  std::string file, point;
  bool retained = false;
  bool optionsEnded = false;
  for (size_t i = 3; i < a.size(); ++i) {
    // After "--" every word is taken as the file, so "publish B T -- --retained" reads a file
    // named "--retained". A second file, an unknown "--" option or a "--point" with nothing after
    // it ends in the usage text.
    if (!optionsEnded && a[i] == "--") optionsEnded = true;
    else if (!optionsEnded && a[i] == "--retained") retained = true;
    else if (!optionsEnded && a[i] == "--point" && i + 1 < a.size()) point = a[++i];
    else if (file.empty() && (optionsEnded || a[i].rfind("--", 0) != 0)) file = a[i];
    else return usageAdmin();
  }
  if (!oneWord(a[2])) return refuse("a topic is one word");
  if (!point.empty() && !oneWord(point)) return refuse("a subscription point is one word");
  std::string body;
  // Without a file the body stays empty and the request announces 0 bytes.
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse("cannot read " + file);
    std::stringstream text;
    text << in.rdbuf();
    body = text.str();
    if (body.size() > kMaxBody) return refuse(file + " is longer than 1 MiB");
  }
  // The line gives the length of the body that is sent with it. Topic a/b with a 5-byte file,
  // --retained and --point P becomes "publish a/b retained 5 P"; the point comes last because it
  // may be absent.
  std::string line = "publish " + a[2] + (retained ? " retained " : " plain ") + std::to_string(body.size());
  if (!point.empty()) line += " " + point;
  return request(a[1], line, body);
}

// Publishes one of the broker's publish/subscribe events (broker_events.h).
int event(const std::vector<std::string>& a) {
  const std::string& kind = a[2];
  // A warning has no action, so its fourth word is the name: "event B warning Q" gives action ""
  // and name Q, while "event B topic create T" gives create and T. Words left out become empty
  // strings.
  const std::string action = kind == "warning" || a.size() < 4 ? "" : a[3];
  const std::string name = kind == "warning" ? (a.size() > 3 ? a[3] : "") : (a.size() > 4 ? a[4] : "");
  for (size_t i = 1; i < a.size(); ++i)
    if (!oneWord(a[i])) return refuse("the words of an event are one word each");
  // request checks the name as well, but brokerEvent is handed it before that.
  if (!validBrokerName(a[1])) return refuse("broker name '" + a[1] + "' is not one directory name");
  std::optional<EventPublication> publication = brokerEvent(a[1], kind, action, name);
  // No publication for this kind, action and name counts as wrong arguments, so the status is 2
  // and nothing is sent.
  if (!publication) return usageAdmin();
  return request(a[1], "publish " + publication->topic + " plain " + std::to_string(publication->body.size()),
                 publication->body);
}

}  // namespace

// Also serves vxsibrk's main, which returns the 2 as exit status when no verb fits.
int usageAdmin() {
  std::puts(
      "usage: vxsibrk create NAME QMGR | deploy NAME FILE | delete NAME | list\n"
      "       vxsibrk publish BROKER TOPIC [BODY-FILE] [--retained] [--point POINT]\n"
      "       vxsibrk switch BROKER NAME VALUE\n"
      "       vxsibrk burst BROKER N\n"
      "       vxsibrk flow BROKER GROUP FLOW NAME VALUE\n"
      "       vxsibrk event BROKER KIND [ACTION] [NAME]\n"
      "       vxsibrk --help");
  return 2;
}

// Help that was asked for is a success, hence 0 where the usage text gives 2.
int helpAdmin() {
  std::puts(
      "vxsibrk installs brokers and talks to running ones.\n"
      "\n"
      "  create NAME QMGR      a broker on queue manager QMGR, with its queues\n"
      "  deploy NAME FILE      installs a deployment; a running broker applies it and\n"
      "                        publishes Configuration events for what changed\n"
      "  delete NAME           removes a broker that is not running\n"
      "  list                  the brokers, their queue managers, running or stopped\n"
      "\n"
      "For a running broker:\n"
      "  publish BROKER TOPIC [BODY-FILE] [--retained] [--point POINT]\n"
      "                        publishes TOPIC with the file's bytes as body to every\n"
      "                        matching subscriber; --retained keeps it for later ones\n"
      "  flow BROKER GROUP FLOW NAME VALUE\n"
      "                        changes one setting of a flow in the deployment and\n"
      "                        applies it (state started|stopped starts or stops it)\n"
      "  burst BROKER N        N publications on $SYS/Broker/BROKER/Burst at once\n"
      "  event BROKER KIND [ACTION] [NAME]\n"
      "                        publishes one of the broker's events: topic, subscription,\n"
      "                        cloned, neighbour, pubsubconfig (ACTION create|change|delete,\n"
      "                        NAME the topic or neighbour), security ACTION, warning QUEUE\n"
      "  switch BROKER NAME VALUE\n"
      "                        a fault switch of the administration face:\n"
      "      noreply on|off        commands are not answered\n"
      "      result TEXT           every reply carries this result (success restores)\n"
      "      noresult on|off       replies carry no result\n"
      "      malformed on|off      replies that do not parse\n"
      "      delay SECONDS         a wait before each reply (platform clock)\n"
      "      unknownreply on|off   each command also gets a reply no request has\n"
      "      deregfailure on|off   deregistrations are answered with a failure\n"
      "      encoding 273|546      integer encoding of responses and publications\n"
      "\n"
      "Exit status 0 on success, 1 when refused, 2 for wrong arguments.");
  return 0;
}

// A result of 0 or more is an exit status that main returns as it is. The word counts are tested
// before a verb is called, since publish and event index a[1] and a[2] unchecked.
int adminCommand(const std::vector<std::string>& a) {
  if (a.size() == 1 && (a[0] == "--help" || a[0] == "-h")) return helpAdmin();
  if (a.size() >= 3 && a[0] == "publish") return publish(a);
  if (a.size() >= 4 && a[0] == "switch") {
    // The value may have several words, joined again with single blanks: "switch B result not
    // allowed" sends "switch result not allowed". It ends the line, so blanks do no harm there and
    // only line breaks are refused.
    std::string value = a[3];
    for (size_t i = 4; i < a.size(); ++i) value += " " + a[i];
    if (!oneWord(a[2]) || value.find_first_of("\r\n") != std::string::npos) return usageAdmin();
    return request(a[1], "switch " + a[2] + " " + value);
  }
  if (a.size() >= 3 && a.size() <= 5 && a[0] == "event") return event(a);
  if (a.size() == 3 && a[0] == "burst") return oneWord(a[2]) ? request(a[1], "burst " + a[2]) : usageAdmin();
  if (a.size() == 6 && a[0] == "flow") {
    // Starts at 2 because request checks the broker name in a[1] itself.
    for (size_t i = 2; i < 6; ++i)
      if (!oneWord(a[i])) return refuse("names and values of a flow setting are one word each");
    return request(a[1], "flow " + a[2] + " " + a[3] + " " + a[4] + " " + a[5]);
  }
  // Also reached by a known verb with the wrong number of words, such as "burst B"; main then
  // prints the usage.
  return -1;
}

}  // namespace broker::tools
