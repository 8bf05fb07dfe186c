/*
 * Turns the numeric value of an enumerated attribute into its command word by means of one static
 * table. The key selects a rule, the value is looked up among the words of that rule, and a value
 * not listed falls back to the rule's default word, to its decimal form or to no word. The table
 * is built on the first call and only read afterwards; the one buffer that changes belongs to the
 * caller.
 */
#include "zgt/agent/vx_translate_words.h"

#include <cstdint>
#include <vector>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXTR";

struct WordFor {
  int32_t value;
  const char* word;
};

// `other` stands for every value not listed: null for none, kDecimal for the
// value written in decimal.
constexpr const char* kDecimal = "#";

// One rule may serve several keys, as the NO/YES list does. The listed words are tried before
// `other`, so a rule with an empty list, like the one for key 66, gives its `other` word for every
// value.
struct EnumRule {
  std::vector<int32_t> keys;
  std::vector<WordFor> words;
  const char* other = nullptr;
};

// The shared lists are declared ahead of the table because the table copies them while it is
// built. The words are string literals, so a pointer to one stays valid for the whole run.
const std::vector<EnumRule>& rules() {
  static const std::vector<WordFor> noYes = {{0, "NO"}, {1, "YES"}};
  static const std::vector<WordFor> events = {{0, "DISABLED"}, {1, "ENABLED"}, {2, "EXCEPTION"}};
  static const std::vector<WordFor> disabledEnabled = {{0, "DISABLED"}, {1, "ENABLED"}};
  static const std::vector<WordFor> monitoring = {{-3, "QMGR"}, {-1, "NONE"}, {0, "OFF"}, {1, "ON"},
                                                  {17, "LOW"},  {33, "MEDIUM"}, {65, "HIGH"}};
  static const std::vector<WordFor> transports = {{1, "LU62"}, {2, "TCP"}, {3, "NETBIOS"}, {4, "SPX"}, {6, "UDP"}};
  static const std::vector<WordFor> inherited = {{1, "ENABLED"}, {2, "DISABLED"}, {3, "INHERITED"}};
  static const std::vector<WordFor> yesNo = {{1, "YES"}, {2, "NO"}};
  static const std::vector<EnumRule> table = {
      {{1},
       {{1, "TXR4"}, {2, "TQV"}, {3, "QDB"}, {4, "QS7"}, {5, "DOS"}, {6, "UNIX"}, {8, "PLV70"}, {9, "WINDOWS"},
        {11, "WINDOWSNT"}, {12, "VMS"}, {13, "NSK"}, {22, "QUILLAGENT"}},
       "DEF"},
      {{4}, {{2, "SHARED"}, {4, "EXCL"}}},
      {{5, 34, 92, 106, 115, 117, 1515, 3807, 3808, 3810}, noYes},
      {{7}, {{1, "PREDEFINED"}, {2, "PERMDYN"}, {3, "TEMPDYN"}, {4, "SHAREDYN"}}},
      {{9, 10}, {{0, "ENABLED"}, {1, "DISABLED"}}},
      {{12}, {{0, "NORMAL"}, {1, "XMITQ"}}},
      {{16}, {{0, "PRIORITY"}, {1, "FIFO"}}},
      {{20}, {{1, "LOCAL"}, {2, "MODEL"}, {3, "ALIAS"}, {6, "REMOTE"}, {7, "CLUSTER"}}},
      {{28}, {{0, "NONE"}, {1, "FIRST"}, {2, "EVERY"}, {3, "DEPTH"}}},
      {{32},
       {{1, "TQV"}, {2, "QS7"}, {3, "UNIX"}, {4, "PLV70"}, {11, "NT"}, {12, "VMS"}, {13, "NSK"}, {992, "LINUXP"},
        {993, "TANDEMOSS"}, {994, "LINUXZ"}, {995, "LINUXI"}, {996, "Win95"}, {997, "SOLARIS"}, {998, "HPUX"},
        {999, "RLX"}}},
      {{39}, {{0, "OFF"}}, kDecimal},
      {{42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 73, 74, 75, 94, 99}, events},
      {{45}, {{1, "QMGR"}, {2, "CELL"}}},
      {{46}, {{0, "NONE"}, {1, "HIGH"}, {2, "OK"}}},
      {{55, 56, 64, 136, 1546}, disabledEnabled},
      {{57}, {{0, "NONE"}, {1, "MSGID"}, {2, "CORRELID"}, {4, "MSGTOKEN"}, {5, "GROUPID"}}},
      {{61}, {{0, "OPEN"}, {1, "NOTFIXED"}}},
      {{65}, {{1, "DEF"}, {2, "CTX"}, {3, "ONLYIGQ"}, {4, "ALTIGQ"}}},
      {{66}, {}, "CRLLDAP"},
      {{71}, {{1, "NO"}, {2, "YES"}}},
      {{72}, {{0, "NONE"}, {1, "QUEUE"}, {2, "CLUSTER"}, {4, "AUTHINFO"}, {1001, "ALL"}}},
      {{77}, {{0, "USE"}, {1, "IGNORE"}}},
      {{78}, {{0, "NORMAL"}, {10, "HIGH"}}},
      {{93}, {{0, "IPV4"}, {1, "IPV6"}}},
      {{98}, {{-3, "QMGR"}, {0, "LOCAL"}, {1, "ANY"}}},
      {{102}, {{0, "NONE"}, {1, "ALL"}, {2, "QMNAME"}, {4, "NETADDR"}}},
      {{103}, {{0, "NO"}, {1, "ALL"}}},
      {{112}, {{0, "MULTIPLY"}, {1, "ADD"}, {2, "EQUAL"}}},
      {{116}, {{0, "SINGLE"}, {1, "MULTIPLE"}}},
      {{119, 120}, {{0, "QMGR"}, {2, "MANUAL"}}},
      {{121}, {{0, "COMMAND"}, {1, "SERVER"}}},
      {{122, 123, 124, 127, 128, 129, 130, 133}, monitoring},
      {{134}, {{-3, "QMGR"}, {-1, "NONE"}, {0, "OFF"}, {1, "ON"}}},
      {{137, 138}, {{0, "DISABLED"}, {1, "QUEUE"}, {2, "MSG"}}},
      {{139, 1601}, {{0, "QMGR"}, {1, "STARTONLY"}, {2, "MANUAL"}}},
      {{193}, {{1, "QUEUE"}, {8, "TOPIC"}}},
      {{1501, 3294, 3827}, transports},
      {{1508}, {{1, "DEF"}, {2, "CTX"}, {3, "ONLYMCA"}, {4, "ALTMCA"}}},
      {{1511},
       {{1, "SENDER"}, {2, "SERVER"}, {3, "RECEIVER"}, {4, "REQUESTER"}, {5, "ALL"}, {6, "CLNTCONN"},
        {7, "SRVRCONN"}, {8, "CLUSRCVR"}, {9, "CLUSSDR"}}},
      {{1517}, {{1, "PROCESS"}, {2, "THREAD"}}},
      {{1562}, {{1, "NORMAL"}, {2, "FAST"}}},
      {{1566}, {{-1, "AUTO"}}, kDecimal},
      {{1568}, {{1, "OPTIONAL"}}, "REQUIRED"},
      {{2783, 2784, 2785, 2787, 2788, 2789, 2790, 2791, 2792, 2793, 2794, 2795, 2796, 2797, 2798, 2799}, inherited},
      {{3275, 3279, 3786, 3791, 3825, 3830, 3833, 3835, 3836, 3837, 3839}, yesNo},
      {{3318, 3319, 3320, 3321, 3322, 3323, 3324}, disabledEnabled, "UNKNOWN"},
      {{3326}, {{7003, "YES"}, {7004, "NO"}}},
      {{3568}, {{1, "QMGR"}, {2, "GROUP"}}},
      {{3570},
       {{1, "QMGR"}, {2, "GROUP"}, {3, "COPY"}, {4, "SHARED"}, {5, "PRIVATE"}, {6, "ALL-INVALID"},
        {7, "FIXSHARED-INVALID"}, {8, "ANYSHARED-INVALID"}}},
      {{3788}, {{1, "ENABLED"}}, "DISABLED"},
      {{3823}, {{1, "CIRCULAR"}, {2, "LINEAR"}}},
  };
  return table;
}

// Takes the first rule that lists the key, so a key added to a second rule further down would have
// no effect there. Null means that no rule lists it.
const EnumRule* ruleFor(long key) {
  for (const EnumRule& rule : rules()) {
    for (int32_t k : rule.keys) {
      if (k == key) return &rule;
    }
  }
  return nullptr;
}

}  // namespace

// For key 39 and value 30 the list holds just 0, so the decimal fallback gives "30". For key 4 and
// value 3 there is no fallback: the result is true and word stays null, which the caller must tell
// apart from false.
bool EnumWordFor(long key, int v, std::string& scratch, const char*& word) {
  ZGT_TRACE_FUNCTION(kUnit, "EnumWordFor", ZDW_TRACE_MINOR);
  word = nullptr;
  const EnumRule* rule = ruleFor(key);
  if (rule == nullptr) return false;
  for (const WordFor& entry : rule->words) {
    if (entry.value == v) {
      word = entry.word;
      return true;
    }
  }
  // This compares addresses, not text, so a rule must name kDecimal itself; a literal "#" in the
  // table need not match. The word then points into scratch and holds only as long as scratch is
  // left unchanged.
  if (rule->other == kDecimal) {
    scratch = std::to_string(v);
    word = scratch.c_str();
  } else if (rule->other != nullptr) {
    // For key 1 this gives DEF for any unlisted number, 65536 included. Where the statement text
    // shows such a value as a number, that choice is made outside this function.
    if (key == 1 && (ZGT_TRACE_FLAGS() & RAS1_DETAIL)) ZGT_TRACE_LINE("APPLTYPE value %d being treated as Default", v);
    word = rule->other;
  }
  return true;
}

}  // namespace zgt
