// vxtestsw -m NAME SWITCH [VALUE...]: sets a fault switch of a running queue manager.
//   broken on|off        calls on existing connections fail with 2009 (connection closed)
//   quiescing on|off     connects and fail-if-quiescing calls fail with 2161
//   stopping on|off      every call fails with 2162
//   unavailable on|off   connects fail with 2059
//   putfail REASON [Q]   puts (on queue Q only, when given) fail with REASON; 0 ends it
//   openfail REASON [Q]  opens (of queue Q only, when given) fail with REASON; 0 ends it
//   inqfail REASON [Q]   inquiries (of queue Q only, when given) fail with REASON; 0 ends it
//   diskfull on|off      nothing more can be written to disk: persistent puts and gets,
//                        definitions and deletions fail with 2102
//   npmclassfail on|off  queue inquiries of the non-persistent message class fail with 2067
//   clear                all switches off
// Definitions (kept with the queue manager's definitions, not reset by "clear"):
//   cmdlevel N           the command level that inquiries and the command server answer
//   platform N           the platform that inquiries and the command server answer
// Command server:
//   csvnoanswer on|off   the command queue stays open but no request is read
//   csvdelay MS          every reply waits MS milliseconds (platform clock)
//   csvreverse on|off    the replies of a request are put last first
//   csvduplicate on|off  every reply is put twice
//   csvformat on|off     replies carry the format "VXSTR   "
//   csvshort on|off      replies are cut to 20 bytes, shorter than the PCF header
//   csvfail REASON       every reply fails with REASON (3008, 4032, 2101, 33844, ...); 0 ends it
//   csvbyteorder on|off  replies in the byte order the requester did not use
//   csvccsid CCSID       replies in this character set (500: EBCDIC); 0 ends it
//                        (text replies too, left for the requester to convert)
//   csvsetsize N         text replies in sets of N messages, the header included; 0 one set
// Run-time state:
//   channel NAME status INACTIVE|BINDING|STARTING|RUNNING|STOPPING|RETRYING|STOPPED|REQUESTING|PAUSED
//   channel NAME set PARAMETER VALUE   a status attribute (1534 messages, 1535 bytes sent, ...)
//   channel NAME clear                 no instance any more
//   channel NAME keyfile PATH          the file holding the key of the queue manager that
//                                      the channel links to (CONNAME 127.0.0.1(port))
//   channel NAME instance CONNAME status STATUS | set PARAMETER VALUE | clear
//                                      one more instance (receivers, server connections)
//                                      with its own connection name; clear ends that one
//   listener NAME status STOPPED|STARTING|RUNNING|STOPPING
//   qsgname NAME                       the queue manager's queue-sharing group ("-": none)
// Events:
//   event QUEUE REASON [ITEM...]      one event message on QUEUE; items: seq=N, type=N (header),
//                                     swap (the other byte order), bare (no 2015 first),
//                                     i:ID=N, l:ID=N,N..., s:ID=TEXT ("+" for a blank),
//                                     x:ID=HEX[@CCSID] (a string of those bytes, with its CCSID)
// Error log:
//   errlog write ID TEXT...           a block with that id and text
//   errlog locale LOCALE ID TEXT...   the same with the locale's date line and headings
//   errlog partial ID TEXT...         a block through its explanation; "errlog finish" the rest
//   errlog malformed                  a block whose message line has no colon
//   errlog rotate                     file 01 becomes file 02 now
//   errlog limit BYTES                the size at which file 01 becomes file 02
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "vx/tools/control.h"

namespace {

int usage() {
  std::puts("usage: vxtestsw -m QMgrName broken|quiescing|stopping|unavailable|diskfull|npmclassfail on|off\n"
            "       vxtestsw -m QMgrName putfail|openfail|inqfail Reason [QueueName]\n"
            "       vxtestsw -m QMgrName csvnoanswer|csvreverse|csvduplicate|csvformat|csvshort|csvbyteorder on|off\n"
            "       vxtestsw -m QMgrName cmdlevel CommandLevel | platform Platform\n"
            "       vxtestsw -m QMgrName csvdelay Milliseconds | csvfail Reason | csvccsid Ccsid | csvsetsize N\n"
            "       vxtestsw -m QMgrName channel ChannelName status Status | set Parameter Value | clear |\n"
            "                keyfile KeyFilePath\n"
            "       vxtestsw -m QMgrName channel ChannelName instance ConnectionName status Status |\n"
            "                set Parameter Value | clear\n"
            "       vxtestsw -m QMgrName listener ListenerName status Status\n"
            "       vxtestsw -m QMgrName qsgname GroupName|-\n"
            "       vxtestsw -m QMgrName event QueueName Reason [seq=N|type=N|swap|bare|i:Id=N|l:Id=N,N...|\n"
            "                s:Id=Text|x:Id=Hex[@Ccsid]]...\n"
            "       vxtestsw -m QMgrName errlog write|partial Id Text... | locale Locale Id Text... |\n"
            "                finish | malformed | rotate | limit Bytes\n"
            "       vxtestsw -m QMgrName interval\n"
            "       vxtestsw -m QMgrName clear");
  return vx::control::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc < 4 || std::strcmp(argv[1], "-m") != 0) return usage();
  std::string name = argv[2], sw = argv[3];
  vx::wire::AdminCommand command = vx::wire::kAdminSetFault;
  int32_t value = 0;
  std::string text = sw;
  if (sw == "clear" && argc == 4) {
    command = vx::wire::kAdminClearFaults;
  } else if (sw == "interval" && argc == 4) {
    command = vx::wire::kAdminScenario;
  } else if (((sw == "channel" || sw == "listener") && argc >= 6) || (sw == "errlog" && argc >= 5) || (sw == "qsgname" && argc == 5) ||
             (sw == "event" && argc >= 6)) {
    command = vx::wire::kAdminScenario;
    for (int i = 4; i < argc; ++i) text += std::string(" ") + argv[i];
  } else if ((sw == "broken" || sw == "quiescing" || sw == "stopping" || sw == "unavailable" || sw == "diskfull" ||
              sw == "npmclassfail" || sw == "csvnoanswer" || sw == "csvreverse" || sw == "csvduplicate" || sw == "csvformat" || sw == "csvshort" ||
              sw == "csvbyteorder") &&
             argc == 5) {
    std::string v = argv[4];
    if (v != "on" && v != "off") return usage();
    value = v == "on";
  } else if (((sw == "putfail" || sw == "openfail" || sw == "inqfail") && (argc == 5 || argc == 6)) ||
             ((sw == "csvdelay" || sw == "csvfail" || sw == "csvccsid" || sw == "csvsetsize" || sw == "cmdlevel" ||
               sw == "platform") &&
              argc == 5)) {
    char* end = nullptr;
    long reason = std::strtol(argv[4], &end, 10);
    if (end == argv[4] || *end != '\0' || reason < 0 || reason > 999999) return usage();
    value = static_cast<int32_t>(reason);
    if (argc == 6) text += std::string(" ") + argv[5];
  } else {
    return usage();
  }
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(name, stanza); rc != vx::control::kOk) return rc;
  VXLONG cc = 0, reason = 0;
  const vx::QMgrFiles files = vx::filesFor(stanza);
  vx::control::AdminSession session(files, vx::control::AdminSession::Reach::AwaitingStart);
  if (!session.send(command, value, text, cc, reason)) return session.sayNotReached();
  if (cc != VXCC_OK) {
    vx::control::say(vx::msg::kSwitchRefused, {std::to_string(reason)});
    return vx::control::kFailed;
  }
  return vx::control::kOk;
}
