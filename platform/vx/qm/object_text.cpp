/*
 * Turns the parameters of a reply into one line of command-language text and picks the message
 * identifier that goes with it. objectText takes the parameters in reply order, finds the keyword
 * for the layout and lets attributeText choose the form of the value: a few special cases first,
 * then the enumeration words, then the keyword lists. An empty string is the signal, at both the
 * keyword and the value step, that an attribute has no form and is left out. The tables are
 * constant and no state is kept between calls, so calls do not depend on each other.
 */
#include "vx/qm/object_text.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>

namespace vx::qm {
namespace {

using P = pcf::Parameter;

// Keywords of the language whose value is one decimal number, or one text.
const char* const kIntegerKeywords[] = {
    "ACCTCINT", "ACTCHL", "ADAPTER", "BACKLOG", "BATCHES", "BATCHHB", "BATCHINT", "BATCHSZ", "BOTHRESH",
    "BUFSRCVD", "BUFSSENT", "BYTSRCVD", "BYTSSENT", "CCSID", "CFLEVEL", "CHIADAPS", "CHIDISPS", "CLWLLEN",
    "CLWLMRUC", "CLWLWGHT", "CMDLEVEL", "COMMANDS", "CURMSGS", "CURSEQNO", "DEFPRTY", "DISCINT", "EXECCTRL",
    "HBINT", "LOGPRIM", "LOGSEC", "LOGSIZE", "LONGRTS", "LONGRTY", "LONGTMR", "LSTRTMR", "LSTSEQNO",
    "LU62CHL", "MAXCHL", "MAXDEPTH", "MAXHANDS", "MAXPRTY", "MAXUMSGS", "MRRTY", "MRTMR", "MSGS",
    "MYCOMPORT", "NETPRTY", "NTBNAMES", "OPORTMAX", "OPORTMIN", "PORT", "PSID", "QDEPTHHI", "QDEPTHLO",
    "QSVCINT", "RCVTIME", "RCVTMIN", "RETINTVL", "SEQWRAP", "SESSIONS", "SHORTRTS", "SHORTRTY", "SHORTTMR",
    "SOCKET", "SSLRKEYC", "SSLTASKS", "STATINT", "SYNCPOINT", "TCPCHL", "TRAXTBL", "TRIGDPTH", "TRIGINT",
    "TRIGMPRI", "VXCAPLVL",
};
// Consulted for single strings and for string lists alike. A text attribute whose keyword is
// neither here nor named in attributeText is left out of the display.
const char* const kStringKeywords[] = {
    "ADDR", "ALTDATE", "ALTTIME", "APPLICID", "ATCHQMGR", "AUTH", "AUTHINFO", "BOQNAME", "CHADEXIT",
    "CHANNEL", "CHINTQ", "CHSTADA", "CHSTATI", "CLUSCNQMGR", "CLUSCQMDSC", "CLUSDESC", "CLUSNL", "CLUSNMLNM",
    "CLUSNMPNM", "CLUSRCVNM", "CLUSRESMGR", "CLUSRGNM", "CLUSRVPNM", "CLUSSIGS", "CLUSTER", "CLWLDATA",
    "CLWLEXIT", "CMDINQ", "CURLUWID", "DEADQ", "DEFINIFILE", "DEFXMITQ", "DNSGROUP", "ENVRDATA", "EXTDESC",
    "HOMETERM", "IGNPREFX", "IGQUSER", "INITQ", "JOBNAME", "LDAPPWD", "LDAPUSER", "LISTENER", "LOCLADDR",
    "LOCLNAME", "LOGPATH", "LSTLUWID", "LSTMSGDA", "LSTMSGTI", "LU62ARM", "LUGROUP", "LUNAME", "MCANAME",
    "MCAUSER", "MGSYSPLAT", "MODENAME", "MRDATA", "MREXIT", "MSGDATA", "MSGEXIT", "MYCONNAME", "NAMELIST",
    "NSKPROC", "PASSTKTA", "PASSWORD", "PRINCIPLE", "PROCESS", "PROTOGRP", "QMNAME", "QSGDEADQ", "QSGNAME",
    "QUEUE", "RCVDATA", "RCVEXIT", "REMATCQMA", "REPLYQPRFX", "REPOS", "REPOSNL", "RNAME", "RQMNAME",
    "SCYDATA", "SCYEXIT", "SENDDATA", "SENDEXIT", "SERVICE", "SSLCIPH", "SSLCRLNL", "SSLCRYP", "SSLKEYR",
    "SSLPEER", "STARTARG", "STARTCMD", "STDERR", "STDOUT", "STOPARG", "STOPCMD", "TARGET", "TCPNAME",
    "TPNAME", "TRIGDATA", "TRIGMONQ", "USERDATA", "USERID", "VOLUME", "VXCBUILD", "VXSQSERV", "VXSSSERV",
    "VXSUXPN", "VXVCMVC", "VXVVERSION", "XCFGNAME", "XCFMNAME",
};

// Compares the characters, not the pointers, and has to match the whole keyword in the same case.
// It scans from the start, so the order of a list does not matter.
bool listed(std::span<const char* const> list, const std::string& keyword) {
  return std::any_of(list.begin(), list.end(), [&](const char* k) { return keyword == k; });
}

struct Word {
  VXLONG value;
  const char* word;
};
// One group of attributes that share the same words. The lists do not own their elements; the
// arrays behind them last because kEnumWords has static storage, so an entry must not be kept from
// a list built inside a function.
struct EnumWords {
  std::initializer_list<VXLONG> ids;
  std::initializer_list<Word> words;
};
// The words of the enumeration keywords, by attribute; a value not listed has no word.
const EnumWords kEnumWords[] = {
    {{4}, {{2, "SHARED"}, {4, "EXCL"}}},
    {{5, 34, 92, 106, 115, 117, 1515, 1528, 1543, 3807, 3808, 3810}, {{0, "NO"}, {1, "YES"}}},
    {{7}, {{1, "PREDEFINED"}, {2, "PERMDYN"}, {3, "TEMPDYN"}}},
    {{9, 10}, {{0, "ENABLED"}, {1, "DISABLED"}}},
    {{12}, {{0, "NORMAL"}, {1, "XMITQ"}}},
    {{16}, {{0, "PRIORITY"}, {1, "FIFO"}}},
    {{20}, {{1, "QLOCAL"}, {2, "QMODEL"}, {3, "QALIAS"}, {6, "QREMOTE"}}},
    {{28}, {{0, "NONE"}, {1, "FIRST"}, {2, "EVERY"}, {3, "DEPTH"}}},
    {{32},
     {{1, "TQV"}, {2, "QS7"}, {3, "UNIX"}, {4, "PLV70"}, {11, "NT"}, {12, "VMS"}, {13, "NSK"}, {992, "LINUXP"},
      {994, "LINUXZ"}, {995, "LINUXI"}, {997, "SOLARIS"}, {998, "HPUX"}, {999, "RLX"}}},
    {{42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 73, 74, 75, 94, 99}, {{0, "DISABLED"}, {1, "ENABLED"}, {2, "EXCEPTION"}}},
    {{45}, {{1, "QMGR"}, {2, "CELL"}}},
    {{46}, {{0, "NONE"}, {1, "HIGH"}, {2, "OK"}}},
    {{55, 56, 64, 136}, {{0, "DISABLED"}, {1, "ENABLED"}}},
    {{57}, {{0, "NONE"}, {1, "MSGID"}, {2, "CORRELID"}, {4, "MSGTOKEN"}, {5, "GROUPID"}}},
    {{61}, {{0, "OPEN"}, {1, "NOTFIXED"}}},
    {{65}, {{1, "DEF"}, {2, "CTX"}, {3, "ONLYIGQ"}, {4, "ALTIGQ"}}},
    {{71}, {{1, "NO"}, {2, "YES"}}},
    {{72}, {{0, "NONE"}, {1, "QUEUE"}, {2, "CLUSTER"}, {4, "AUTHINFO"}}},
    {{78}, {{0, "NORMAL"}, {10, "HIGH"}}},
    {{93}, {{0, "IPV4"}, {1, "IPV6"}}},
    {{98}, {{-3, "QMGR"}, {0, "LOCAL"}, {1, "ANY"}}},
    {{102}, {{0, "NONE"}, {1, "ALL"}, {2, "QMNAME"}, {4, "NETADDR"}}},
    {{103}, {{0, "NO"}, {1, "ALL"}}},
    {{119, 120}, {{0, "QMGR"}, {2, "MANUAL"}}},
    {{121}, {{0, "COMMAND"}, {1, "SERVER"}}},
    {{122, 123, 124, 127, 128, 129, 130, 133},
     {{-3, "QMGR"}, {-1, "NONE"}, {0, "OFF"}, {1, "ON"}, {17, "LOW"}, {33, "MEDIUM"}, {65, "HIGH"}}},
    {{134}, {{-3, "QMGR"}, {-1, "NONE"}, {0, "OFF"}, {1, "ON"}}},
    {{137, 138}, {{0, "DISABLED"}, {1, "QUEUE"}, {2, "MSG"}}},
    {{139, 1601}, {{0, "QMGR"}, {1, "STARTONLY"}, {2, "MANUAL"}}},
    {{193}, {{1, "QUEUE"}, {8, "TOPIC"}}},
    {{1501}, {{1, "LU62"}, {2, "TCP"}, {3, "NETBIOS"}, {4, "SPX"}, {6, "UDP"}}},
    {{1508}, {{1, "DEF"}, {2, "CTX"}, {3, "ONLYMCA"}, {4, "ALTMCA"}}},
    {{1511},
     {{1, "SDR"}, {2, "SVR"}, {3, "RCVR"}, {4, "RQSTR"}, {6, "CLNTCONN"}, {7, "SVRCONN"}, {8, "CLUSRCVR"},
      {9, "CLUSSDR"}}},
    {{1517}, {{1, "PROCESS"}, {2, "THREAD"}}},
    {{1527},
     {{1, "BINDING"}, {2, "STARTING"}, {3, "RUNNING"}, {4, "STOPPING"}, {5, "RETRYING"}, {6, "STOPPED"},
      {7, "REQUESTING"}, {8, "PAUSED"}}},
    {{1542}, {{3, "RUNNING"}}},
    {{1562}, {{1, "NORMAL"}, {2, "FAST"}}},
    {{1568}, {{0, "REQUIRED"}, {1, "OPTIONAL"}}},
    {{3568, 3570}, {{1, "QMGR"}, {2, "GROUP"}, {3, "COPY"}, {4, "SHARED"}}},
};

// The first group that holds the identifier wins, so an identifier belongs in one group only. Null
// means the attribute is not an enumeration, and attributeText then tries it as a plain number.
const EnumWords* enumWords(VXLONG id) {
  for (const EnumWords& e : kEnumWords)
    if (std::find(e.ids.begin(), e.ids.end(), id) != e.ids.end()) return &e;
  return nullptr;
}

// Null for a value the group does not list: for attribute 20, the value 6 gives QREMOTE and 5
// gives null.
const char* wordFor(const EnumWords& e, VXLONG value) {
  for (const Word& w : e.words)
    if (w.value == value) return w.word;
  return nullptr;
}

// Application types by the first word of the language that stands for them.
const Word kApplTypes[] = {{1, "TXR4"},  {2, "TQV"},        {3, "QDB"}, {4, "QS7"},  {5, "DOS"},  {6, "UNIX"},
                           {8, "PLV70"}, {9, "WINDOWS"},    {11, "WINDOWSNT"}, {12, "VMS"}, {13, "NSK"},
                           {22, "QUILLAGENT"}};

// Compression words of the integer lists.
const Word kCompression[] = {{0, "NONE"}, {1, "RLE"}, {2, "ZLIBFAST"}, {4, "ZLIBHIGH"}, {8, "SYSTEM"}};

// The language's keyword where the catalogue names an attribute otherwise.
std::string displayKeyword(Layout layout, const AttrSpec& attr) {
  // Decided before the catalogue's keyword is looked at, so a queue's attribute 20 is shown as
  // TYPE whatever the catalogue calls it, even if it gives no keyword.
  if (attr.id == 20 && (layout == Layout::QLocal || layout == Layout::QModel || layout == Layout::QAlias ||
                        layout == Layout::QRemote))
    return "TYPE";
  if (attr.keyword == nullptr) return "";
  // The new names are the ones kIntegerKeywords and kStringKeywords hold. A rename therefore has
  // to stay in step with those lists, or the attribute finds no form and drops out of the text.
  static const std::pair<const char*, const char*> kRenamed[] = {{"ACCTINT", "ACCTCINT"}, {"IPADDR", "ADDR"}};
  for (const auto& [from, to] : kRenamed)
    if (std::strcmp(attr.keyword, from) == 0) return to;
  return attr.keyword;
}

// A value in parentheses; an empty one is one blank, so that a reader never takes the
// next keyword for it.
std::string inParentheses(const std::string& keyword, const std::string& value) {
  return keyword + "(" + (value.empty() ? std::string(" ") : value) + ")";
}

// A text value as the display writes it: as it stands, which a reader takes
// up to the ')' that closes its bracket, unless it would not read back so (its
// brackets do not pair, or it begins with an apostrophe); then as a quoted
// literal, each apostrophe doubled, so that any value a user may set reads back
// whole and never ends its bracket early.
std::string displayValue(const std::string& value) {
  // A final depth of 0 is not enough to show that brackets pair: in ")(" the depth goes to -1 and
  // back to 0. pairs remembers that it once fell below zero.
  long depth = 0;
  bool pairs = true;
  for (char c : value) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) pairs = false;
  }
  // Blanks before the apostrophe are skipped, so a value that starts with blanks and then an
  // apostrophe is quoted too. A value of blanks alone, or an empty one, has no such position and
  // is returned as it stands.
  const size_t first = value.find_first_not_of(" \t\n");
  if (pairs && depth == 0 && (first == std::string::npos || value[first] != '\'')) return value;
  // For example a)b becomes 'a)b' and 'it becomes '''it', while it's stays as it is, because its
  // apostrophe is not the first character.
  std::string literal = "'";
  for (char c : value) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

// Joins the items with commas and drops those that are empty once trimmed, so that no comma stands
// alone: A, an empty item and B give A,B. The parameter with identifier 0 is made only to use its
// trimming.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = P::string(0, items[i]).trimmed();
    if (!item.empty()) out += (out.empty() ? "" : ",") + item;
  }
  return out;
}

// One attribute as text; empty when the language has no form for it.
std::string attributeText(const std::string& keyword, const P& p) {
  const VXLONG v = p.type == VXCFT_INTEGER ? p.value : (p.type == VXCFT_INTEGER_LIST && !p.values.empty() ? p.values[0] : 0);
  const bool isInteger = p.type == VXCFT_INTEGER;
  // The special cases stand before the general tables because each returns at once; moved below,
  // an attribute that a table also knows would take the table's form instead.
  if (keyword == "DESCR" && p.type == VXCFT_STRING) {
    std::string field = p.trimmed();
    // Pads with blanks or cuts, so the description is exactly 64 characters wide; an empty one is
    // shown as 64 blanks.
    field.resize(64, ' ');
    return "DESCR(" + field + ")";
  }
  // These three are shown as bare words without parentheses. The identifier picks the row and any
  // non-zero value the second word: identifier 23 with value 1 reads row 1, column 1, which is
  // SHARE.
  if (isInteger && (p.id == 8 || p.id == 23 || p.id == 24)) {
    static const char* const kFlags[][2] = {{"NOHARDENBO", "HARDENBO"}, {"NOSHARE", "SHARE"}, {"NOTRIGGER", "TRIGGER"}};
    const int row = p.id == 8 ? 0 : p.id == 23 ? 1 : 2;
    return kFlags[row][v != 0];
  }
  // Also a bare word: any value other than 1012 reads as CURRENT.
  if (isInteger && p.id == 1523) return v == 1012 ? "SAVED" : "CURRENT";
  if (isInteger && keyword == "AUTHTYPE") return inParentheses(keyword, "CRLLDAP");  // the only kind there is
  if (isInteger && keyword == "EXPRYINT") return inParentheses(keyword, v == 0 ? "OFF" : std::to_string(v));
  if (isInteger && keyword == "KAINT") return inParentheses(keyword, v == -1 ? "AUTO" : std::to_string(v));
  if (isInteger && keyword == "APPLTYPE") {
    // Numbers above 65535 are shown as they are; at or below it, a value without a word becomes
    // DEF. So 6 gives UNIX, 7 gives DEF and 65536 gives 65536.
    if (v > 65535) return inParentheses(keyword, std::to_string(v));
    for (const Word& w : kApplTypes)
      if (w.value == v) return inParentheses(keyword, w.word);
    return inParentheses(keyword, "DEF");
  }
  if (p.type == VXCFT_INTEGER_LIST && (keyword == "COMPHDR" || keyword == "COMPMSG")) {
    std::string words;
    // Words keep the order of the values, and a value without a word is skipped: 0, 3, 2 gives
    // NONE,ZLIBFAST. If nothing is left, inParentheses writes one blank.
    for (VXLONG value : p.values)
      for (const Word& w : kCompression)
        if (w.value == value) words += (words.empty() ? "" : ",") + std::string(w.word);
    return inParentheses(keyword, words);
  }
  if (isInteger) {
    // An enumeration attribute does not fall through to the number form: a value without a word
    // yields an empty string and the whole attribute is left out, even if its keyword is listed
    // below.
    if (const EnumWords* e = enumWords(p.id)) {
      const char* word = wordFor(*e, v);
      return word != nullptr ? inParentheses(keyword, word) : "";
    }
    if (keyword == "MAXMSGL" || keyword == "CLWLPRTY" || keyword == "CLWLRANK" || listed(kIntegerKeywords, keyword))
      return inParentheses(keyword, std::to_string(v));
    return "";
  }
  // The list is joined before displayValue looks at it, so brackets are paired over the whole text
  // and any quotes go around the whole list, not around single items.
  if (p.type == VXCFT_STRING_LIST && (keyword == "NAMES" || listed(kStringKeywords, keyword)))
    return inParentheses(keyword, displayValue(joined(p.texts)));
  // A value with paired brackets stays unquoted, so host(1) is shown as CONNAME(host(1)).
  if (p.type == VXCFT_STRING &&
      (keyword == "CONNAME" || keyword == "XMITQ" || keyword == "CFSTRUCT" || listed(kStringKeywords, keyword)))
    return inParentheses(keyword, displayValue(p.trimmed()));
  // Also reached when the parameter's type does not suit its keyword, such as a string under a
  // number's keyword.
  return "";
}

}  // namespace

std::string objectText(Layout layout, const pcf::Message& reply) {
  std::string text;
  for (const P& p : reply.parameters) {
    const AttrSpec* attr = findAttribute(layout, p.id);
    // Attributes the layout does not know and secret ones are dropped before any text is made of
    // their value.
    if (attr == nullptr || isSecret(p.id)) continue;
    std::string keyword = displayKeyword(layout, *attr);
    if (keyword.empty()) continue;
    std::string item = attributeText(keyword, p);
    // The blank goes in only between two items that have text, so an attribute left out leaves no
    // double blank.
    if (!item.empty()) text += (text.empty() ? "" : " ") + item;
  }
  return text;
}

std::string objectMessageId(Layout layout, const pcf::Message& reply) {
  // A type that is missing or not an integer counts as 0. No channel entry below has that value,
  // so such a reply gets the fallback identifier.
  auto typeOf = [&](VXLONG id) {
    const P* p = reply.find(id);
    return p != nullptr && p->type == VXCFT_INTEGER ? p->value : 0;
  };
  auto byType = [&](VXLONG id, std::initializer_list<std::pair<VXLONG, const char*>> ids, const char* other) {
    VXLONG type = typeOf(id);
    for (const auto& [value, message] : ids)
      if (value == type) return std::string(message);
    return std::string(other);
  };
  switch (layout) {
    case Layout::QMgr: return "VXSM409I";
    case Layout::QLocal:
    case Layout::QModel:
    case Layout::QAlias:
    case Layout::QRemote:
      // A local queue has no entry of its own: it takes the fallback, as does any type not listed.
      return byType(20, {{VXQT_MODEL, "VXSM402I"}, {VXQT_ALIAS, "VXSM403I"}, {VXQT_REMOTE, "VXSM406I"}}, "VXSM401I");
    case Layout::Channel:
      return byType(1511,
                    {{1, "VXSM410I"}, {2, "VXSM411I"}, {3, "VXSM412I"}, {4, "VXSM413I"}, {7, "VXSM415I"},
                     {6, "VXSM416I"}, {9, "VXSM418I"}, {8, "VXSM417I"}},
                    "VXSM410I");
    case Layout::ChannelStatus:
      // Types 6 and 7 have entries for a channel but none for its status, so here they take the
      // fallback VXSM425I.
      return byType(1511,
                    {{1, "VXSM420I"}, {2, "VXSM421I"}, {3, "VXSM422I"}, {4, "VXSM423I"}, {9, "VXSM428I"},
                     {8, "VXSM427I"}},
                    "VXSM425I");
    case Layout::Namelist: return "VXSM407I";
    case Layout::Process: return "VXSM408I";
    case Layout::AuthInfo: return "VXSM437I";
    case Layout::Listener: return "VXSMxxxI";
    case Layout::Service: return "VXSMyyyI";
    // A layout without a case of its own still gets an identifier, so the result is never empty.
    default: return "VXSM400I";
  }
}

}  // namespace vx::qm
