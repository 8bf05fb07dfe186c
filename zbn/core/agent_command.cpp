// Take-action commands of product code "BN": the agent's own component
// commands run through self-discovery's VXSICommand, every other command goes
// to the broker collector of the addressed subnode. Both only for users that
// the take-action masks of the parameters accept.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "agf/ras1.h"
#include "zbn/runtime/local_text.h"
#include "zbn/broker/broker_actions.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/broker/subnode.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {
namespace {

// Turns the text of a take-action capsule into a call of VXSICommand or a hand-over to a broker
// collector. ZBN_CommandCallback finds the agent, and handleCommand takes the target node from the
// request, converts the text to UTF-8, turns it away once the stop has begun and lets the parser
// classify it. From the parser, kParsedAgentCommand means that verb number and component are
// filled, kBrokerCommand that the first word is no agent verb, and other codes are syntax errors.
// The parser works on copied broker names and needs no lock, while the subnode list is read under
// the subnode lock. The request is finished last.
RAS1_EPB kTrace = RAS1_POINT("zbnagent", "ZBNAgent::ZBN_CommandCallback");

// Size of the component and options buffers, terminator included. copyText relies on it, so a
// caller of the parser that passes a smaller buffer would be overrun.
constexpr int kTextSize = 1024;
constexpr int kUserIdLength = 10;
constexpr int kBrokerNameLength = 259;
// Length of "BN " at the front of the command. The parser skips these three characters without
// comparing them.
constexpr size_t kPrefixLength = 3;

// One agent verb and how VXSICommand is to be called for it.
struct AgentVerb {
  const char* verb;
  // Must be unique and not 0: the parser uses 0 for "no agent verb", and verbOfNumber returns the
  // first row that matches.
  int number;
  _RequestType request;
  int stopQueueManager;
  // True if a second quoted part is accepted after the component. It also decides whether
  // VXSICommand gets an options text or null.
  bool options;
};

// The parser compares the whole first word, so "vxsistop-q" is never taken for "vxsistop" and the
// order of the rows does not matter. A word missing here makes the text a broker command, not an
// error.
constexpr AgentVerb kAgentVerbs[] = {
    {"vxsistart", 1, kRequestStart, 0, false},
    {"vxsistop", 2, kRequestStop, 0, false},
    {"vxsistop-q", 3, kRequestStop, 1, false},
    {"vxsichangetrace", 4, kRequestChangeTrace, 0, true},
    {"vxsichangeflowstats", 5, kRequestChangeFlowStats, 0, true},
    {"vxsichangebroker", 6, kRequestChangeBroker, 0, true},
    {"vxsichangeproperties", 7, kRequestChangeProperties, 0, true},
};

const AgentVerb* verbOfNumber(int number) {
  for (const AgentVerb& verb : kAgentVerbs) {
    if (verb.number == number) return &verb;
  }
  return nullptr;
}

// Only the space counts as blank, so a tab is text; an empty string is blank.
bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of blanks only has to leave here, because first would be npos and no valid start for
  // substr.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool sameIgnoringCase(const std::string& a, const char* b) { return ZBNUTF8stricmp(a.c_str(), b) == 0; }

void copyText(char* target, const std::string& text) {
  // Longer text is cut to 1023 bytes, which leaves the last byte of the buffer for the terminator.
  const size_t length = text.size() < kTextSize - 1 ? text.size() : kTextSize - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// The component of an agent command: the two component names as written, a
// discovered broker's name as stored (in double quotes), else the text as
// written in double quotes.
std::string resolveComponent(const std::string& piece, const std::vector<std::string>& brokers) {
  if (sameIgnoringCase(piece, "ConfigMgr") || sameIgnoringCase(piece, "UserNameServer")) return piece;
  const std::string name = trimmed(piece);
  if (sameIgnoringCase(name, "ConfigMgr") || sameIgnoringCase(name, "UserNameServer")) return name;
  // The first exact match wins over any match in another case; among the latter the last one wins.
  // With BRK, brk and Brk discovered, 'brk' gives "brk" and 'bRk' gives "Brk".
  const std::string* exact = nullptr;
  const std::string* anyCase = nullptr;
  for (const std::string& broker : brokers) {
    const std::string candidate = trimmed(broker);
    if (exact == nullptr && candidate == name) exact = &broker;
    if (sameIgnoringCase(candidate, name.c_str())) anyCase = &broker;
  }
  // Blanks are trimmed for the comparison only: a match returns the stored name unchanged, and an
  // unknown name keeps the blanks it was typed with.
  const std::string& chosen = exact != nullptr ? *exact : anyCase != nullptr ? *anyCase : piece;
  return "\"" + chosen + "\"";
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void report(QnagfAutomationCapsule* capsule, const char* word, int code) {
  if (pLogger != nullptr) pLogger->logTakeActionMessage(capsule, word, code);
}

}  // namespace

// Splits the text at its apostrophes and judges the pieces by position: verb, component, the gap
// between the quoted parts, options. Component and options are filled as far as parsing got, so a
// code other than 0 can come with a component already set.
int ZBN_ParseTakeAction(const char* command, const std::vector<std::string>& brokers, int& number, char* component,
                        char* options) {
  component[0] = '\0';
  options[0] = '\0';
  number = 0;
  const std::string text = command != nullptr ? command : "";
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Take Action Command is: '%s'\n", text.c_str());
  std::vector<std::string> pieces;
  if (text.size() >= kPrefixLength) {
    size_t start = kPrefixLength;
    // Empty pieces are dropped, so positions shift when apostrophes touch. "BN vxsichangetrace
    // 'BRK1' '-l'" gives the verb, BRK1, a blank and -l, whereas 'BRK1''-l' has no blank piece and
    // -l lands in the gap's place, which yields kStrayText.
    while (start <= text.size()) {
      const size_t end = std::min(text.find('\'', start), text.size());
      if (end > start) pieces.push_back(text.substr(start, end - start));
      start = end + 1;
    }
  }
  // No command after the prefix, or a first piece of blanks only.
  if (pieces.empty() || blank(pieces[0])) {
    logAgentMessage("zbnagent.043", 0, 0, 77, "");
    return kNoCommandText;
  }
  const std::string& first = pieces[0];
  const size_t verbStart = first.find_first_not_of(' ');
  // Without a blank after the verb, find gives npos and the size is used instead, so the substr
  // calls below stay in range.
  const size_t verbEnd = std::min(first.find(' ', verbStart), first.size());
  const std::string verb = first.substr(verbStart, verbEnd - verbStart);
  for (const AgentVerb& candidate : kAgentVerbs) {
    if (sameIgnoringCase(verb, candidate.verb)) number = candidate.number;
  }
  // The text is not checked further here; component and options stay empty and number stays 0.
  if (number == 0) return kBrokerCommand;
  int result = kParsedAgentCommand;
  // Anything between the verb and the first apostrophe is an error, as in "vxsistart now 'BRK1'".
  // The component is then left empty.
  if (!blank(first.substr(verbEnd))) {
    logAgentMessage("zbnagent.050", 0, 0, 80, "s", text.c_str());
    result = kStrayText;
  }
  if (result == kParsedAgentCommand) {
    if (pieces.size() < 2) {
      logAgentMessage("zbnagent.048", 0, 0, 78, "s", "");
      return kNoComponent;
    }
    copyText(component, resolveComponent(pieces[1], brokers));
  }
  if (result == kParsedAgentCommand && pieces.size() >= 3) {
    // The pointer cannot be null, since number was copied from a row of the table.
    if (verbOfNumber(number)->options) {
      // The third piece is the gap between the two quoted parts and may hold blanks only.
      if (!blank(pieces[2])) {
        logAgentMessage("zbnagent.046", 0, 0, 80, "s", text.c_str());
        result = kStrayText;
      } else if (pieces.size() >= 4) {
        copyText(options, pieces[3]);
        // A fifth piece is text behind the closing apostrophe of the options. Even a single blank
        // counts, so callers strip trailing blanks first.
        if (pieces.size() >= 5) {
          logAgentMessage("zbnagent.047", 0, 0, 82, "si", text.c_str(), 1);
          result = kTooManyParts;
        }
      }
    } else if (!blank(pieces[2])) {
      // For verbs without options, blanks after the component are tolerated, but a word there or a
      // further quoted part is not.
      logAgentMessage("zbnagent.044", 0, 0, 82, "si", text.c_str(), 1);
      result = kTooManyParts;
    } else if (pieces.size() >= 4) {
      logAgentMessage("zbnagent.045", 0, 0, 82, "si", text.c_str(), 1);
      result = kTooManyParts;
    }
  }
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Parms Returned Parm1: '%s', Parm2 '%s' returned code %i\n", component, options,
                result);
  return result;
}

// Copying lets the parser run after the data lock is released. Without a self-discovery the list
// is empty, and broker names then pass through the parser as typed.
std::vector<std::string> ZBNAgent::discoveredBrokerNames() {
  std::vector<std::string> names;
  ZBN_SelfDiscovery* discovery = getSelfDiscovery();
  if (discovery == nullptr) return names;
  discovery->getDataLock();
  for (BrokerDiscoveredData* broker = discovery->getDiscoveredBrokers(); broker != nullptr; broker = broker->next) {
    if (broker->brokerNameUTF8 != nullptr) names.emplace_back(broker->brokerNameUTF8);
  }
  discovery->releaseDataLock();
  return names;
}

int ZBNAgent::ParseCommand(char* command, int& number, char* component, char* options) {
  return ZBN_ParseTakeAction(command, discoveredBrokerNames(), number, component, options);
}

// Finds the node a command is meant for; node must hold kNodeNameLength + 1 bytes. A CLACTRMT
// request names its target itself, while for other tables it is read from the ORIGINNODE column of
// the given row. A return of 0 does not promise a name: node can still be empty.
int ZBNAgent::GetNodeSubNode(qnagf* request, int row, char* node) {
  node[0] = '\0';
  if (request == nullptr) return kNoOriginNode;
  const char* table = request->TableName();
  std::string name;
  if (table == nullptr || std::strcmp(table, "CLACTRMT") != 0) {
    ColumnInfo column{};
    char originnode[] = "ORIGINNODE";
    if (request->GetColumnInfoByName(&column, originnode) != 0) {
      logAgentMessage("zbnagent.042", 0, 0, 75, "");
      return kNoOriginNode;
    }
    const char* data = request->Data(row);
    if (data != nullptr && column.offset >= 0 && column.length > 0) {
      // The name up to its first blank, cut below where a character ends.
      name.assign(data + column.offset, static_cast<size_t>(column.length));
      // The explicit length 2 keeps the zero byte in the search set, so the name ends at a blank
      // or a zero byte, whichever comes first. A plain literal would search for the blank alone.
      name = name.substr(0, name.find_first_of(std::string(" \0", 2)));
    }
    if (RAS1_Sync(&kTrace) & RAS1_DETAIL) RAS1_Printf(&kTrace, __LINE__, "Origin node:  '%s'\n", name.c_str());
  } else {
    const char* destination = request->DestinationNode();
    // The destination node goes first; if it is missing or empty, the subnode that GetSubnode
    // gives after a reset is taken.
    if (destination != nullptr && *destination != '\0') {
      name = destination;
    } else {
      request->ResetGetSubnode();
      const char* subnode = request->GetSubnode();
      if (subnode != nullptr) name = subnode;
    }
  }
  // The limit is in bytes: 31 ASCII letters followed by a two-byte character are cut to 31, not
  // 32, so that no half character is left for the lookup.
  name.resize(ZBN_UTF8CutLength(name.data(), name.size(), kNodeNameLength));
  std::memcpy(node, name.c_str(), name.size() + 1);
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Node or SubNode returned is: %s\n", node);
  return 0;
}

long ZBNAgent::ZBN_CommandCallback(QnagfAutomationCapsule* capsule) {
  ZBNAgent* agent = get();
  // Without a capsule there is nothing to report on and no request to finish, so only the code is
  // returned.
  if (capsule == nullptr) return kNoCommandText;
  if (agent == nullptr) {
    report(capsule, "Failure", kNoSelfDiscovery);
    // handleCommand normally finishes the request; this path never gets there and has to do it
    // itself.
    if (capsule->Request() != nullptr) capsule->Request()->FinishedAutomationCommand(capsule);
    return kNoSelfDiscovery;
  }
  return agent->handleCommand(capsule);
}

// Carries one command from capsule to answer and returns its code. The stop check comes before
// parsing, and authorization before anything is run or sent.
long ZBNAgent::handleCommand(QnagfAutomationCapsule* capsule) {
  const uint32_t flags = RAS1_Sync(&kTrace);
  // The whole name up to its first blank is checked; its first ten
  // characters are what messages and the broker see.
  std::string user = capsule->User() != nullptr ? capsule->User() : "";
  user = user.substr(0, user.find(' '));
  char userId[kUserIdLength + 1] = {};
  // The array starts zeroed and has one byte more than the cut allows, so the copy is terminated.
  std::memcpy(userId, user.data(), ZBN_UTF8CutLength(user.data(), user.size(), kUserIdLength));
  const std::string received = capsule->Command() != nullptr ? capsule->Command() : "";
  if (flags & RAS1_DETAIL) {
    RAS1_Dump(&kTrace, __LINE__, received.data(), static_cast<int>(received.size()),
              "Take action command content dump:\n");
    RAS1_Printf(&kTrace, __LINE__, "Take action command user id: %s\n", userId);
  }
  qnagf* request = capsule->Request();
  const char* table = request != nullptr ? request->TableName() : nullptr;
  // Passed on to takeAction: 1 for a CLACTRMT request, 0 for any other table or none.
  const int direct = table != nullptr && std::strcmp(table, "CLACTRMT") == 0 ? 1 : 0;
  if (direct == 0) RAS1_Printf(&kTrace, __LINE__, "Take action command table name doesn't match 'CLACTRMT'.\n");
  char node[kNodeNameLength + 1] = {};
  // A failure does not end the command here, because an agent command can run without a node; its
  // component type then stays 0.
  const int nodeResult = GetNodeSubNode(request, capsule->DataRowNum(), node);

  // The parser compares with broker names stored in UTF-8, so text in the local code page is
  // converted first. localCommand is the same text converted for messages.
  std::string command = capsule->IsUTF8command() ? received : ZBN_TranslateText(kUTF8Ccsid, ZBN_CodepageId, received);
  std::string localCommand = ZBN_LocalText(command);
  // Needed by the parser: a blank after the closing apostrophe of the options would count as a
  // fifth piece and give kTooManyParts.
  command = withoutTrailingBlanks(command);
  localCommand = withoutTrailingBlanks(localCommand);
  logAgentMessage("zbnagent.039", 0, 1, 84, "ss", userId, localCommand.c_str());
  // Every command, the broker's, the statistics verbs and the agent's own,
  // taken once the agent's stop has begun is neither run nor sent (the
  // broker would carry it out while the stop answered for it), and answered
  // as a broker command that the stop gives up.
  if (shutdown_.load() != 0) {
    report(capsule, "Failure", ZBN_Broker_Actions::kGivenUpReason);
    if (request != nullptr) request->FinishedAutomationCommand(capsule);
    return ZBN_Broker_Actions::kGivenUpReason;
  }

  int number = 0;
  char component[kTextSize] = {};
  char options[kTextSize] = {};
  std::vector<char> commandText(command.begin(), command.end());
  commandText.push_back('\0');
  int result = ParseCommand(commandText.data(), number, component, options);

  if (result == kParsedAgentCommand) {
    std::string localComponent = ZBN_LocalText(component);
    std::string localOptions = ZBN_LocalText(options);
    std::string brokerName = localComponent;
    // The parser puts broker names in double quotes but leaves ConfigMgr and UserNameServer bare.
    // The authorization check gets the name without quotes, "BRK1" becoming BRK1, while
    // VXSICommand gets the quoted form.
    if (!brokerName.empty() && brokerName.front() == '"') {
      brokerName.erase(0, 1);
      if (!brokerName.empty()) brokerName.pop_back();
    }
    brokerName.resize(ZBN_LocalCutLength(brokerName.data(), brokerName.size(), kBrokerNameLength));
    if (parms_.isAuthorized(user.c_str(), brokerName.data()) == 0) {
      result = kNotAuthorized;
      logAgentMessage("zbnagent.054", 1, 1, 148, "sis", userId, kNotAuthorized, localCommand.c_str());
      report(capsule, "Failure", kNotAuthorized);
    } else {
      // Stays 0 if there is no node, the lock is not obtained, or the subnode is unknown or has no
      // collector. The command still runs.
      int componentType = 0;
      if (nodeResult == 0) {
        // Any value but 0 means that the lock is not held, so only the other branch may release
        // it.
        const int held = getSubnodeLock();
        if (held != 0) {
          logAgentMessage("zbnagent.058", 0, 0, 61, "si", "Subnode", held);
        } else {
          ZBN_Subnode* subnode = findSubnode(node);
          if (subnode != nullptr && subnode->getCollector() != nullptr)
            componentType = subnode->getCollector()->getComponentType();
          // Released before VXSICommand runs: only the copied type is needed, so the list is not
          // held while the command runs.
          releaseSubnodeLock();
        }
      }
      if (flags & RAS1_DETAIL)
        RAS1_Printf(&kTrace, __LINE__, "FVXI command is '%s' optional parameter '%s'\n", localComponent.c_str(),
                    localOptions.c_str());
      ZBN_SelfDiscovery* discovery = getSelfDiscovery();
      if (discovery == nullptr) {
        result = kNoSelfDiscovery;
        logAgentMessage("zbnagent.049", 0, 0, 83, "s", localCommand.c_str());
        report(capsule, "Failure", kNoSelfDiscovery);
      } else {
        // Never null here, since kParsedAgentCommand is returned only with a number from the
        // table.
        const AgentVerb* verb = verbOfNumber(number);
        std::vector<char> componentText(localComponent.begin(), localComponent.end());
        componentText.push_back('\0');
        std::vector<char> optionsText(localOptions.begin(), localOptions.end());
        optionsText.push_back('\0');
        const int ran = discovery->VXSICommand(verb->request, componentType, componentText.data(),
                                               verb->stopQueueManager, verb->options ? optionsText.data() : nullptr);
        if (ran == 0) {
          // VXSICommand signals success with 0, which is replaced by 9000 for the answer; a
          // failure code is passed on unchanged.
          result = kCommandSucceeded;
          report(capsule, "Success", kCommandSucceeded);
        } else {
          result = ran;
          report(capsule, "Failure", ran);
        }
      }
    }
  } else if (result == kBrokerCommand) {
    if (nodeResult == 0) {
      // The lock stays held until after takeAction, because the collector pointer comes from the
      // list it guards. Releasing it earlier would let the collector be removed while in use.
      const int held = getSubnodeLock();
      if (held != 0) {
        logAgentMessage("zbnagent.041", 0, 0, 61, "si", "Subnode", held);
      } else {
        ZBN_Subnode* subnode = findSubnode(node);
        ZBN_Collector* collector = subnode != nullptr ? subnode->getCollector() : nullptr;
        if (subnode == nullptr) {
          result = kNoSubnode;
          logAgentMessage("zbnagent.040", 0, 0, 79, "ss", localCommand.c_str(), node);
          report(capsule, "Failure", kNoSubnode);
        } else if (collector != nullptr && std::strcmp(collector->getNodeType(), "ZBNB") == 0) {
          // A broker command does not name its broker, so the name checked is that of the
          // addressed node's collector.
          if (parms_.isAuthorized(user.c_str(), collector->getCollectorName()) != 0) {
            // result remains kBrokerCommand, so the callback returns 5 for a command handed on;
            // that value says nothing about the broker's answer.
            collector->takeAction(capsule, direct, userId);
          } else {
            result = kNotAuthorized;
            logAgentMessage("zbnagent.053", 1, 1, 148, "sis", userId, kNotAuthorized, localCommand.c_str());
            report(capsule, "Failure", kNotAuthorized);
          }
        }
        releaseSubnodeLock();
      }
    }
  } else {
    if (flags & RAS1_DETAIL) RAS1_Printf(&kTrace, __LINE__, "return code to RegisterCallback '%d'\n", result);
    // The parser has already logged what is wrong with the syntax; this adds the failure report
    // for the capsule.
    report(capsule, "Failure", result);
  }
  // Reached by all branches since the stop check, with the subnode lock already released. The stop
  // path finishes the request itself and returns early, so it is not finished twice here.
  if (request != nullptr) request->FinishedAutomationCommand(capsule);
  return result;
}

}  // namespace zbn
