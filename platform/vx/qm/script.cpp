/*
 * Turns one line of script text into a PCF command, has it executed and words the outcome as text.
 * The text goes through tokenize into parseStatement, which picks a command code from the verb and
 * the object table and turns the remaining words into parameters with the help of the catalog.
 * runStatement hands the filled Statement to executeCommand and builds messages from the replies,
 * while runEscape wraps the same path for a statement that arrives inside a PCF request. Name,
 * noun and layout are settled while parsing, because the answer needs them after the command has
 * run.
 */
#include "vx/qm/script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>
#include <utility>

#include "vx/messages.h"
#include "vx/qm/catalog.h"
#include "vx/qm/commands.h"
#include "vx/qm/object_values.h"

namespace vx::qm {
namespace {

using P = pcf::Parameter;

// One word of a statement, with its value in parentheses when it has one.
struct Token {
  std::string word;
  // Tells WORD() from WORD: both leave items empty, but only the first has a value.
  bool hasValue = false;
  std::vector<std::string> items;  // the value, split at top-level commas, quotes removed
};

// Splits "WORD(value) WORD ..." into tokens. Quoted texts keep their case and may hold
// blanks, commas and parentheses; '' inside quotes is one quote.
bool tokenize(const std::string& text, std::vector<Token>& out, std::string& error) {
  // A comma between words counts as a blank, so "QLOCAL(A), SHARE" and "QLOCAL(A) SHARE" give the
  // same tokens.
  size_t i = 0, n = text.size();
  while (i < n) {
    if (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ',') {
      ++i;
      continue;
    }
    Token t;
    // The casts matter: isspace and toupper are undefined for negative char values, which bytes
    // above 127 can be.
    while (i < n && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '(' && text[i] != ',')
      t.word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    // Blanks may stand between a keyword and its value.
    size_t open = i;
    while (open < n && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
    // The blanks are skipped only when a parenthesis really follows; otherwise i stays at the end
    // of the word and the next round begins a new token.
    if (!t.word.empty() && open < n && text[open] == '(') i = open;
    if (i < n && text[i] == '(') {
      t.hasValue = true;
      ++i;
      std::string item;
      // any records that a quote was seen, so that an empty quoted text still counts as an item:
      // WORD('') gives one empty item, WORD() gives none.
      bool quoted = false, any = false;
      for (;;) {
        if (i >= n) {
          error = "unbalanced parentheses";
          return false;
        }
        char c = text[i];
        if (c == '\'') {
          // A doubled quote is a literal quote only while inside quotes: 'it''s' becomes it's.
          if (quoted && i + 1 < n && text[i + 1] == '\'') {
            item += '\'';
            i += 2;
            continue;
          }
          quoted = !quoted;
          any = true;
          ++i;
          continue;
        }
        // A comma closes an item even when that item is empty, while a closing parenthesis adds
        // one only if there is something to add: (A,,B) gives three items, (A,) gives one. Blanks
        // at the end of an item are dropped, quoted or not.
        if (!quoted && (c == ')' || c == ',')) {
          while (!item.empty() && item.back() == ' ') item.pop_back();
          if (!item.empty() || any || c == ',') t.items.push_back(item);
          item.clear();
          any = false;
          ++i;
          if (c == ')') break;
          continue;
        }
        // Only leading blanks are skipped here; inner ones stay, so ( a b ) becomes the single
        // item "A B".
        if (!quoted && item.empty() && c == ' ') {
          ++i;
          continue;
        }
        item += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ++i;
      }
    }
    // An opening parenthesis without a word before it leaves the word empty, and a surplus closing
    // one starts a word of its own, as the last character of "SHARE(1))" does. Both end here.
    if (t.word.empty() || t.word.find_first_of(")'") != std::string::npos) {
      error = "unexpected character";
      return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

// One row per object type. A command code of 0 means that the verb does not exist for the type,
// and parseStatement turns it into an error; a nameId of 0 means that the object takes no name.
struct ObjectWord {
  const char* word;
  const char* shortWord;
  Layout layout;
  VXLONG nameId;
  VXLONG queueType;  // queues only
  VXLONG create, change, remove, inquire;
  const char* noun;  // in messages
};
// The queue words share the name parameter 2016 and the same command codes, so only queueType
// tells them apart. The QUEUE row has an inquire code and nothing else, which makes DISPLAY QUEUE
// valid and DEFINE QUEUE an error. START and STOP are not in the table; parseStatement derives
// them from the layout.
const ObjectWord kObjects[] = {
    {"QLOCAL", "QL", Layout::QLocal, 2016, VXQT_LOCAL, VXCMD_CREATE_Q, VXCMD_CHANGE_Q, VXCMD_DELETE_Q, VXCMD_INQUIRE_Q,
     "queue"},
    {"QMODEL", "QM", Layout::QModel, 2016, VXQT_MODEL, VXCMD_CREATE_Q, VXCMD_CHANGE_Q, VXCMD_DELETE_Q,
     VXCMD_INQUIRE_Q, "queue"},
    {"QALIAS", "QA", Layout::QAlias, 2016, VXQT_ALIAS, VXCMD_CREATE_Q, VXCMD_CHANGE_Q, VXCMD_DELETE_Q,
     VXCMD_INQUIRE_Q, "queue"},
    {"QREMOTE", "QR", Layout::QRemote, 2016, VXQT_REMOTE, VXCMD_CREATE_Q, VXCMD_CHANGE_Q, VXCMD_DELETE_Q,
     VXCMD_INQUIRE_Q, "queue"},
    {"QUEUE", "Q", Layout::QLocal, 2016, VXQT_ALL, 0, 0, 0, VXCMD_INQUIRE_Q, "queue"},
    {"CHANNEL", "CHL", Layout::Channel, 3501, 0, VXCMD_CREATE_CHANNEL, VXCMD_CHANGE_CHANNEL, VXCMD_DELETE_CHANNEL,
     VXCMD_INQUIRE_CHANNEL, "channel"},
    {"CHSTATUS", "CHS", Layout::ChannelStatus, 3501, 0, 0, 0, 0, VXCMD_INQUIRE_CHANNEL_STATUS, "channel status"},
    {"NAMELIST", "NL", Layout::Namelist, 2010, 0, VXCMD_CREATE_NAMELIST, VXCMD_CHANGE_NAMELIST,
     VXCMD_DELETE_NAMELIST, VXCMD_INQUIRE_NAMELIST, "namelist"},
    {"PROCESS", "PRO", Layout::Process, 2012, 0, VXCMD_CREATE_PROCESS, VXCMD_CHANGE_PROCESS, VXCMD_DELETE_PROCESS,
     VXCMD_INQUIRE_PROCESS, "process"},
    {"LISTENER", "LSTR", Layout::Listener, 3554, 0, VXCMD_CREATE_LISTENER, VXCMD_CHANGE_LISTENER,
     VXCMD_DELETE_LISTENER, VXCMD_INQUIRE_LISTENER, "listener"},
    {"SERVICE", "SVC", Layout::Service, 2077, 0, VXCMD_CREATE_SERVICE, VXCMD_CHANGE_SERVICE, VXCMD_DELETE_SERVICE,
     VXCMD_INQUIRE_SERVICE, "service"},
    {"AUTHINFO", "AUTHINFO", Layout::AuthInfo, 2045, 0, VXCMD_CREATE_AUTH_INFO, VXCMD_CHANGE_AUTH_INFO,
     VXCMD_DELETE_AUTH_INFO, VXCMD_INQUIRE_AUTH_INFO, "authentication information"},
    {"QMGR", "QMGR", Layout::QMgr, 0, 0, 0, VXCMD_CHANGE_Q_MGR, 0, VXCMD_INQUIRE_Q_MGR, "queue manager"},
};

// A keyword without a value that stands for a parameter with a fixed value; the words come in
// pairs that set the same id to 1 or 0.
struct Flag {
  const char* word;
  VXLONG id, value;
};
const Flag kFlags[] = {{"SHARE", 23, 1},    {"NOSHARE", 23, 0},   {"HARDENBO", 8, 1}, {"NOHARDENBO", 8, 0},
                       {"TRIGGER", 24, 1},  {"NOTRIGGER", 24, 0}, {"PURGE", 1007, 1}, {"NOPURGE", 1007, 0},
                       {"REPLACE", 1013, 1}, {"NOREPLACE", 1013, 0}};

// Accepts a decimal number or a name that the catalog knows for this attribute. Text that is not a
// number to its last character, such as 12X, goes to enumerationValue, which decides whether it is
// valid.
bool toInteger(const std::string& text, VXLONG id, VXLONG& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end == '\0') {
    // strtoll stops at the limits of long long when the text overflows, so this test also catches
    // numbers of any length; 2147483648 is refused instead of wrapping to a negative value.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<VXLONG>(v);
    return true;
  }
  return enumerationValue(text, id, out);
}

// The parameter for keyword(value) of the object's layout.
bool keywordParameter(const ObjectWord& object, const Token& t, P& out, std::string& error) {
  // A flag matches only without a value; SHARE(YES) passes this loop by and is looked up as an
  // ordinary keyword.
  for (const Flag& f : kFlags)
    if (t.word == f.word && !t.hasValue) {
      out = P::integer(f.id, f.value);
      return true;
    }
  const AttrSpec* attr = findKeyword(object.layout, t.word);
  if (attr == nullptr || !t.hasValue) {
    error = "keyword " + t.word + " not valid here";
    return false;
  }
  // A break inside a case leads to the general "not valid" text after the switch; a case with a
  // more exact message returns by itself.
  switch (attr->kind) {
    case AttrKind::Int: {
      VXLONG v = 0, low = 0, high = 0;
      if (t.items.size() != 1 || !toInteger(t.items[0], attr->id, v)) break;
      // The range applies only when valueRange knows one for the attribute. Both ends are allowed:
      // with 0 to 10, the values 0 and 10 pass and 11 is refused.
      if (valueRange(attr->id, low, high) && (v < low || v > high)) {
        error = "value " + t.items[0] + " of " + t.word + " outside " + std::to_string(low) + " to " +
                std::to_string(high);
        return false;
      }
      out = P::integer(attr->id, v);
      return true;
    }
    case AttrKind::String:
      // KEYWORD() sets an empty string. A value of exactly attr->length bytes still fits; a longer
      // one is refused, not cut.
      if (t.items.size() > 1 || (!t.items.empty() && t.items[0].size() > attr->length)) break;
      out = P::string(attr->id, t.items.empty() ? "" : t.items[0]);
      return true;
    case AttrKind::StringList:
      out = P::stringList(attr->id, t.items);
      return true;
    // One bad item refuses the whole list, so a list is never set in part.
    case AttrKind::IntList: {
      std::vector<VXLONG> values;
      for (const std::string& item : t.items) {
        VXLONG v = 0;
        if (!toInteger(item, attr->id, v)) {
          error = "value of " + t.word + " not valid";
          return false;
        }
        values.push_back(v);
      }
      out = P::integerList(attr->id, values);
      return true;
    }
  }
  error = "value of " + t.word + " not valid";
  return false;
}

// Compares exactly, so the word must already be in upper case, as tokenize leaves it. The result
// points into the static table and stays valid.
const ObjectWord* objectWord(const std::string& word) {
  for (const ObjectWord& o : kObjects)
    if (word == o.word || word == o.shortWord) return &o;
  return nullptr;
}

// The display form of one reply parameter: KEYWORD(value).
std::string displayItem(Layout layout, const P& p) {
  // A parameter that the layout does not know, or knows without a keyword, is shown under its
  // number, as in 9999(5).
  const AttrSpec* attr = findAttribute(layout, p.id);
  std::string keyword = attr != nullptr && attr->keyword != nullptr ? attr->keyword : std::to_string(p.id);
  std::string value;
  switch (p.type) {
    case VXCFT_INTEGER: value = std::to_string(p.value); break;
    case VXCFT_STRING: value = p.trimmed(); break;
    case VXCFT_BYTE_STRING:
      // Two digits for each byte, high half first: 0x3A gives 3A. The unsigned type keeps both
      // table indexes between 0 and 15.
      for (unsigned char c : p.text) {
        static const char* hex = "0123456789ABCDEF";
        value += hex[c >> 4], value += hex[c & 15];
      }
      break;
    case VXCFT_INTEGER_LIST:
      for (size_t i = 0; i < p.values.size(); ++i) value += (i ? "," : "") + std::to_string(p.values[i]);
      break;
    case VXCFT_STRING_LIST:
      for (size_t i = 0; i < p.texts.size(); ++i) {
        // Wrapped in a parameter only to reuse trimmed(), so that list items lose their padding
        // the way single strings do; the id 0 is not shown.
        P item = P::string(0, p.texts[i]);
        value += (i ? "," : "") + item.trimmed();
      }
      break;
    // A parameter of another type still appears, with nothing between the parentheses.
    default: break;
  }
  return keyword + "(" + value + ")";
}

// Reasons without a text of their own fall to the general failure message, which shows the number.
// The name is used only for an object that was not found.
std::string failureText(VXLONG reason, const std::string& name) {
  switch (reason) {
    case VXRC_UNKNOWN_OBJECT_NAME: return msg::text(msg::kObjectNotFound, {name});
    case VXRCCF_OBJECT_ALREADY_EXISTS: return msg::text(msg::kObjectExists);
    case VXRC_OBJECT_IN_USE: return msg::text(msg::kObjectInUse);
    case VXRC_Q_NOT_EMPTY: return msg::text(msg::kQueueNotEmpty);
    case VXRC_NOT_AUTHORIZED: return msg::text(msg::kNotAuthorized);
    case VXRCCF_CHL_STATUS_NOT_FOUND: return msg::text(msg::kNoChannelStatus);
    default: return msg::text(msg::kCommandFailed, {std::to_string(reason)});
  }
}

// The selection words of a display: TYPE(...) for queues and channels, QSGDISP(...);
// other words are accepted and ignored.
bool displaySelection(const ObjectWord& object, const Token& t, Statement& st, std::string& error) {
  // A disposition from the list is valid syntax even when nothing can match it: QSGDISP(COPY)
  // parses, and runStatement then answers "unknown object" without calling the command core.
  if (t.word == "QSGDISP" && t.hasValue && t.items.size() == 1) {
    static const char* const kDispositions[] = {"QMGR", "ALL", "GROUP", "COPY", "SHARED", "PRIVATE", "LIVE"};
    const std::string& d = t.items[0];
    if (std::find(std::begin(kDispositions), std::end(kDispositions), d) == std::end(kDispositions)) {
      error = "value " + d + " of QSGDISP not valid";
      return false;
    }
    // The queue manager is in no queue-sharing group: only its own objects exist.
    if (d != "QMGR" && d != "ALL") st.selectsNothing = true;
    return true;
  }
  if (t.word != "TYPE") return true;
  // TYPE narrows only the general words. DISPLAY QLOCAL(A) TYPE(QA) is an error, since QLOCAL has
  // already fixed the type.
  const bool queues = object.nameId == 2016 && object.queueType == VXQT_ALL;
  const bool channels = object.layout == Layout::Channel;
  if (!t.hasValue || t.items.size() != 1 || (!queues && !channels)) {
    error = "keyword TYPE not valid here";
    return false;
  }
  // Keep both tables at the same number of entries. std::span takes an array's length into its
  // type, and the conditional expression in the loop below needs one common type, so a row added
  // to only one table does not compile.
  static const std::pair<const char*, VXLONG> kQueueTypes[] = {
      {"QLOCAL", VXQT_LOCAL}, {"QL", VXQT_LOCAL},   {"QALIAS", VXQT_ALIAS}, {"QA", VXQT_ALIAS}, {"QREMOTE", VXQT_REMOTE},
      {"QR", VXQT_REMOTE},    {"QMODEL", VXQT_MODEL}, {"QM", VXQT_MODEL},   {"ALL", VXQT_ALL}};
  static const std::pair<const char*, VXLONG> kChannelTypes[] = {
      {"SDR", 1},     {"SVR", 2},      {"RCVR", 3},     {"RQSTR", 4},    {"CLNTCONN", 6},
      {"SVRCONN", 7}, {"CLUSRCVR", 8}, {"CLUSSDR", 9},  {"ALL", VXCHT_ALL}};
  const VXLONG id = queues ? 20 : 1511;
  for (const auto& [word, value] : queues ? std::span(kQueueTypes) : std::span(kChannelTypes))
    if (t.items[0] == word) {
      // For DISPLAY QUEUE the parser has already added the type VXQT_ALL. Removing it first leaves
      // one type parameter in the command, and with several TYPE words the last one counts.
      st.command.parameters.erase(
          std::remove_if(st.command.parameters.begin(), st.command.parameters.end(), [&](const P& p) { return p.id == id; }),
          st.command.parameters.end());
      st.command.add(P::integer(id, value));
      return true;
    }
  error = "value " + t.items[0] + " of TYPE not valid";
  return false;
}

// Words of a change that steer the command, not the object: accepted, nothing set.
bool ignoredWord(const Token& t) {
  // FORCE is skipped only when bare, LIKE bare or with one value. QSGDISP(GROUP) is not skipped:
  // it goes on to keywordParameter like any other keyword.
  if (!t.hasValue) return t.word == "LIKE" || t.word == "FORCE";
  if (t.items.size() != 1) return false;
  return (t.word == "QSGDISP" && t.items[0] == "QMGR") || (t.word == "CHLTABLE" && t.items[0] == "CLNTTBL") ||
         t.word == "LIKE";
}

}  // namespace

// Builds the command in the order code, name, queue type, remaining words. DEFINE QLOCAL(Q1)
// MAXDEPTH(100) gives the create code, 2016 = Q1, 20 = VXQT_LOCAL and then the parameter that the
// catalog has for MAXDEPTH. On failure st may be filled in part, so use it only after a true
// result.
bool parseStatement(const std::string& text, Statement& st, std::string& error) {
  std::vector<Token> tokens;
  if (!tokenize(text, tokens, error)) return false;
  if (tokens.size() < 2) {
    error = "incomplete command";
    return false;
  }
  std::string verb = tokens[0].word;
  if (verb == "DEF") verb = "DEFINE";
  if (verb == "DIS") verb = "DISPLAY";
  st = Statement{};
  st.verb = verb;
  // Tested before the table lookup, because GROUP is not an object word and would be refused
  // there.
  if (verb == "DISPLAY" && tokens[1].word == "GROUP" && !tokens[1].hasValue && tokens.size() == 2 &&
      !tokens[0].hasValue) {
    st.group = true;
    st.noun = "queue-sharing group";
    return true;
  }
  const ObjectWord* object = objectWord(tokens[1].word);
  if (object == nullptr || tokens[0].hasValue) {
    error = "object type " + tokens[1].word + " not valid";
    return false;
  }
  // An unknown verb and a verb that the object does not support both end as 0 and share one error.
  // A START or STOP gets a code only for the Channel and Listener layouts; CHSTATUS has a layout
  // of its own and gets none.
  VXLONG code = verb == "DEFINE" ? object->create : verb == "ALTER" ? object->change : verb == "DELETE" ? object->remove
              : verb == "DISPLAY"                                   ? object->inquire
              : verb == "START" && object->layout == Layout::Channel ? VXCMD_START_CHANNEL
              : verb == "STOP" && object->layout == Layout::Channel  ? VXCMD_STOP_CHANNEL
              : verb == "START" && object->layout == Layout::Listener ? VXCMD_START_LISTENER
              : verb == "STOP" && object->layout == Layout::Listener  ? VXCMD_STOP_LISTENER
                                                                      : 0;
  if (code == 0) {
    error = verb + " " + tokens[1].word + " not valid";
    return false;
  }
  st.layout = object->layout;
  st.noun = object->noun;
  pcf::Message& command = st.command;
  command.header = pcf::header(VXCFT_COMMAND, code);
  if (object->nameId != 0) {
    // Exactly one item that is not empty: QLOCAL, QLOCAL() and QLOCAL(A,B) all fail. The queue
    // manager skips this, and st.name stays empty for it.
    if (!tokens[1].hasValue || tokens[1].items.size() != 1 || tokens[1].items[0].empty()) {
      error = "name missing";
      return false;
    }
    st.name = tokens[1].items[0];
    command.add(P::string(object->nameId, st.name));
  }
  const bool isQueue = object->nameId == 2016;
  if (isQueue && object->queueType != VXQT_ALL) command.add(P::integer(20, object->queueType));
  // DISPLAY QUEUE starts with all types; a TYPE word handled below replaces this parameter.
  if (isQueue && object->queueType == VXQT_ALL && code == VXCMD_INQUIRE_Q) command.add(P::integer(20, VXQT_ALL));
  // Displays leave before the attribute loop, so their words are read as selections and not
  // checked against the catalog.
  if (object->inquire == code) {
    for (size_t i = 2; i < tokens.size(); ++i)
      if (!displaySelection(*object, tokens[i], st, error)) return false;
    return true;
  }
  if (code == VXCMD_STOP_CHANNEL || code == VXCMD_START_CHANNEL || code == VXCMD_START_LISTENER ||
      code == VXCMD_STOP_LISTENER) {
    // Start and stop take no attributes; a channel stop may say how it ends.
    for (size_t i = 2; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const bool mode = code == VXCMD_STOP_CHANNEL && t.word == "MODE" && t.items.size() == 1 &&
                        (t.items[0] == "QUIESCE" || t.items[0] == "FORCE");
      if (!mode) {
        error = "keyword " + t.word + " not valid here";
        return false;
      }
    }
    return true;
  }
  for (size_t i = 2; i < tokens.size(); ++i) {
    if (ignoredWord(tokens[i])) continue;
    P p;
    if (!keywordParameter(*object, tokens[i], p, error)) return false;
    command.add(std::move(p));
  }
  return true;
}

std::string queueSharingGroup(QueueManager& qm) {
  // The lambda returns the name by value, so no reference to the runtime state leaves administer.
  return qm.administer([](AdminState& s) { return s.runtime.queueSharingGroup; });
}

// DISPLAY QUEUE can bring back queues of several types in one answer, so the layout is chosen for
// each reply. A reply without parameter 20 is read as a local queue.
Layout replyLayout(const Statement& st, const pcf::Message& reply) {
  if (st.command.header.Command != VXCMD_INQUIRE_Q) return st.layout;
  const P* type = reply.find(20);
  return queueLayout(type != nullptr ? type->value : VXQT_LOCAL);
}

// Every path leaves at least one message in the result, also on failure; runEscape relies on this,
// as it sends one reply for each message.
ScriptResult runStatement(QueueManager& qm, const std::string& text, const std::string& user, Durability durability) {
  ScriptResult result;
  Statement st;
  std::string error;
  if (!parseStatement(text, st, error)) {
    result.ok = false;
    result.reason = VXRCCF_CFH_COMMAND_ERROR;
    result.messages.push_back(msg::text(msg::kSyntaxError, {text, error}));
    return result;
  }
  if (st.group) {
    std::string group = queueSharingGroup(qm);
    result.messages.push_back(group.empty() ? msg::text(msg::kNoGroup) : msg::text(msg::kGroup, {group}));
    return result;
  }
  std::vector<pcf::Message> replies = st.selectsNothing
                                          ? std::vector<pcf::Message>{errorReply(st.command.header.Command,
                                                                                 VXRC_UNKNOWN_OBJECT_NAME)}
                                          : executeCommand(qm, st.command, user, durability);
  // The last reply alone decides success, and after a failure the earlier ones are not shown.
  // executeCommand has to return at least one reply, since back() on an empty vector is undefined.
  const pcf::Message& last = replies.back();
  if (last.header.CompCode != VXCC_OK) {
    result.ok = false;
    result.reason = last.header.Reason;
    result.messages.push_back(failureText(last.header.Reason, st.name));
    return result;
  }
  const VXLONG code = st.command.header.Command;
  const std::string noun = st.noun;
  if (st.verb == "DISPLAY") {
    // One message for each object: a heading line, then one indented line for each parameter, in
    // the order of the reply.
    for (const pcf::Message& r : replies) {
      std::string block = msg::text(msg::kDisplay, {noun});
      Layout layout = replyLayout(st, r);
      for (const P& p : r.parameters) block += "\n   " + displayItem(layout, p);
      result.messages.push_back(block);
    }
  } else if (code == VXCMD_START_CHANNEL || code == VXCMD_START_LISTENER) {
    result.messages.push_back(msg::text(msg::kStartAccepted, {noun}));
  } else if (code == VXCMD_STOP_CHANNEL || code == VXCMD_STOP_LISTENER) {
    result.messages.push_back(msg::text(msg::kStopAccepted, {noun}));
  } else if (st.verb == "DEFINE") {
    result.messages.push_back(msg::text(msg::kObjectCreated, {noun}));
  } else if (st.verb == "DELETE") {
    result.messages.push_back(msg::text(msg::kObjectDeleted, {noun}));
  } else {
    // Only ALTER is left here; parseStatement lets no other verb through.
    result.messages.push_back(msg::text(msg::kObjectChanged, {noun}));
  }
  return result;
}

// A malformed request gets a single error reply and runs nothing. Otherwise the statement runs
// with the default durability, and its messages become a numbered series of replies.
std::vector<pcf::Message> runEscape(QueueManager& qm, const pcf::Message& request, const std::string& user) {
  const P* type = request.find(VXIACF_ESCAPE_TYPE);
  const P* text = request.find(VXCACF_ESCAPE_TEXT);
  if (type == nullptr || type->type != VXCFT_INTEGER || type->value != VXET_SCRIPT_COMMAND)
    return {errorReply(VXCMD_ESCAPE, VXRCCF_ESCAPE_TYPE_ERROR)};
  if (text == nullptr || text->type != VXCFT_STRING) return {errorReply(VXCMD_ESCAPE, VXRCCF_PARM_MISSING)};
  ScriptResult result = runStatement(qm, text->trimmed(), user);
  std::vector<pcf::Message> out;
  for (size_t i = 0; i < result.messages.size(); ++i) {
    pcf::Message m;
    m.header = pcf::header(VXCFT_RESPONSE, VXCMD_ESCAPE);
    // Numbers start at 1 and only the final reply is marked last: three messages give 1, 2 and 3
    // with not last, not last, last. The receiver knows from this when to stop reading.
    m.header.MsgSeqNumber = static_cast<VXLONG>(i + 1);
    const bool lastOne = i + 1 == result.messages.size();
    m.header.Control = lastOne ? VXCFC_LAST : VXCFC_NOT_LAST;
    // The failure goes on the last reply, where runStatement itself looks for the outcome of a
    // command.
    if (lastOne && !result.ok) m.header.CompCode = VXCC_FAILED, m.header.Reason = result.reason;
    m.add(P::integer(VXIACF_ESCAPE_TYPE, VXET_SCRIPT_COMMAND));
    m.add(P::string(VXCACF_ESCAPE_TEXT, result.messages[i]));
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace vx::qm
