// Command-language display text to attribute sets.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zgt/agent/command_text_scan.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

namespace {

// Reads display text one word at a time and turns each known keyword with its value into an
// attribute of the caller's set. TextToCMAttributeSet looks the word up in the sorted keyword
// table and hands the row to the reader for its type. The readers share one tokenizer, so each
// must leave the position behind its value for the next word to be found. Numbers and single words
// are cut at delimiters, while texts and lists are taken as whole brackets. A reader that returns
// 0 ends the read, and the attributes already inserted stay in the set.
constexpr const char* kUnit = "ZGTCVXTR";
// Characters in the DESCR field. That value is taken by width, not by its closing bracket, so
// brackets inside a description need not pair.
constexpr int kDescrWidth = 64;

struct WordValue {
  const char* word;
  int32_t value;
};

// The values of flag-1 enumeration words, which depend on the keyword.
struct ContextRow {
  // Each word here applies to each identifier in ids, so one row serves a whole group of keywords
  // that share a vocabulary.
  std::vector<WordValue> words;
  std::vector<int32_t> ids;
};

// Both ends are included and one identifier is left out: 2779 to 2799 without 2786 gives 20
// identifiers.
std::vector<int32_t> idRange(int32_t from, int32_t to, int32_t except) {
  std::vector<int32_t> ids;
  for (int32_t id = from; id <= to; ++id) {
    if (id != except) ids.push_back(id);
  }
  return ids;
}

// Built once, on the first call, and only read afterwards. The same word stands for different
// numbers: DISABLED is 0 for identifier 42, 1 for 9 and 2 for 2779. No identifier is in two rows;
// keep it so when adding one, because contextValue takes the first row that has both the
// identifier and the word.
const std::vector<ContextRow>& contextRows() {
  static const std::vector<ContextRow> rows = [] {
    std::vector<int32_t> disabledTwo = idRange(2779, 2799, 2786);
    disabledTwo.push_back(3788);
    std::vector<int32_t> events = {42, 43, 44, 47, 48, 49, 50, 51, 52, 53, 55, 56, 64, 73, 74, 75, 94, 99, 136};
    for (int32_t id = 3318; id <= 3324; ++id) events.push_back(id);
    return std::vector<ContextRow>{
        {{{"NO", 0}, {"YES", 1}}, {5, 34, 92, 106, 115, 117, 1515, 1528, 1543, 3807, 3808, 3810}},
        {{{"NO", 2}, {"YES", 1}}, {3275, 3279, 3786, 3791, 3825, 3830, 3833, 3835, 3836, 3837}},
        {{{"NO", 1}, {"YES", 2}}, {71}},
        {{{"DISABLED", 0}, {"ENABLED", 1}}, events},
        {{{"DISABLED", 1}, {"ENABLED", 0}}, {9, 10}},
        {{{"DISABLED", 2}, {"ENABLED", 1}}, disabledTwo},
        {{{"DISABLED", 0}, {"QUEUE", 1}}, {137, 138}},
        {{{"OFF", 0}, {"ON", 1}}, {127, 133}},
        {{{"NONE", -1}, {"OFF", 0}, {"ON", 1}, {"QMGR", -3}}, {128}},
        {{{"HIGH", 65}, {"NONE", -1}, {"OFF", 0}, {"ON", 1}, {"QMGR", -3}}, {134}},
        {{{"HIGH", 65}, {"NONE", -1}, {"OFF", 0}, {"QMGR", -3}}, {122, 123, 129}},
        {{{"HIGH", 65}, {"NONE", -1}, {"QMGR", -3}}, {124, 130}},
        {{{"HIGH", 1}, {"NONE", 0}}, {46}},
        {{{"HIGH", 10}, {"NORMAL", 0}}, {78}},
        {{{"NONE", 0}}, {28, 57}},
        {{{"NONE", 0}, {"QUEUE", 1}}, {72}},
        {{{"ALL", 1}, {"NONE", 0}}, {102}},
        {{{"ALL", 1}, {"NO", 0}}, {103}},
        {{{"ANY", 1}, {"LOCAL", 0}, {"QMGR", -3}}, {98}},
        {{{"MANUAL", 0}, {"QMGR", 0}}, {119, 120}},
        {{{"GROUP", 2}, {"QMGR", 1}}, {3568}},
        {{{"GROUP", 2}, {"QMGR", 1}, {"SHARED", 4}}, {3570}},
        {{{"SHARED", 2}}, {4}},
        {{{"LOCAL", 1}}, {20}},
        {{{"QMGR", 1}}, {45}},
        {{{"QUEUE", 1}}, {193}},
        {{{"SERVER", 1}}, {121}},
        {{{"SERVER", 2}}, {1511}},
        {{{"NORMAL", 0}}, {12}},
        {{{"NORMAL", 1}}, {1562}},
        {{{"DEF", 1}}, {65, 1508}},
        {{{"0", 2}}, {3827}},
        {{{"RLX", 999}, {"HPUX", 998}, {"LINUXI", 995}, {"LINUXP", 992}, {"LINUXZ", 994}, {"TQV", 1}, {"NSK", 13},
          {"QS7", 2}, {"PLV70", 4}, {"SOLARIS", 997}, {"UNIX", 3}, {"VMS", 12}, {"WINDOWS", 5}},
         {32}},
    };
  }();
  return rows;
}

// Finds the row that lists id, then the word in it: "NO" gives 0 for identifier 5, 2 for 3275 and
// 1 for 71. On false, value is left as it was, so the caller must not take it for a result.
bool contextValue(const RWCString& word, int32_t id, int32_t& value) {
  for (const ContextRow& row : contextRows()) {
    bool listed = false;
    for (int32_t k : row.ids) listed = listed || k == id;
    if (!listed) continue;
    for (const WordValue& w : row.words) {
      if (word == w.word) {
        value = w.value;
        return true;
      }
    }
  }
  return false;
}

// A decimal number with optional sign, leading digits only, held at the end
// of the 32-bit range past it. hasDigits tells whether any digit was read.
int32_t readDecimal(const RWCString& text, bool& hasDigits) {
  size_t i = 0;
  while (i < text.length() && (text(i) == ' ' || text(i) == '\t')) ++i;
  bool negative = false;
  // Steps past either sign, but only '-' sets negative.
  if (i < text.length() && (text(i) == '-' || text(i) == '+')) negative = text(i++) == '-';
  int64_t value = 0;
  hasDigits = false;
  for (; i < text.length() && text(i) >= '0' && text(i) <= '9'; ++i) {
    hasDigits = true;
    // Once past INT32_MAX the value stops growing while the remaining digits are still passed
    // over, so the 64-bit number cannot overflow. "99999999999" stops at 9999999999 after ten
    // digits and is returned as 2147483647.
    if (value <= INT32_MAX) value = value * 10 + (text(i) - '0');
  }
  // The sign is applied before the limits, so "-2147483648" comes out exactly: 2147483648 fits in
  // 64 bits and its negative is INT32_MIN.
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A decimal number from low to high: false without digits or outside.
bool inRange(const RWCString& text, int64_t low, int64_t high, int32_t& value) {
  bool hasDigits = false;
  // value is written even when the result is false, so a caller that carries on must set it again,
  // as the CLWLRANK and CLWLPRTY case does. A number held at the 32-bit limit is still refused,
  // since the upper limits passed in this file are all lower.
  value = readDecimal(text, hasDigits);
  return hasDigits && value >= low && value <= high;
}

bool isChannel(int rt) { return IsChannelResourceType(rt); }
// Types 1 and 5 to 8 count as queues when choosing the identifier for DESCR and XMITQ. CFSTRUCT
// and STGCLASS accept fewer of them and test the types themselves.
bool isQueue(int rt) { return rt == 1 || (rt >= 5 && rt <= 8); }

int insertValue(CMAttributeSet& set, int id, long value) {
  // The identifier is narrowed to short, so it must not exceed 32767.
  CMAttribute* attr = new CMAttribute(static_cast<short>(id), 1);
  attr->setValue(value);
  set.insert(attr);
  return 1;
}

int insertText(CMAttributeSet& set, int id, const char* text) {
  CMAttribute* attr = new CMAttribute(static_cast<short>(id), 1);
  attr->setValue(text);
  set.insert(attr);
  return 1;
}

// The next token as text; false at the end of the text.
bool nextToken(ZDW_Tokenizer& tokenizer, const char* delimiters, RWCString& token) {
  // The delimiters are chosen per call: the main loop also splits at line ends, while readers that
  // pass only "()" get a value with its inner blanks. At the end of the text, token keeps its
  // earlier content.
  RWCSubString piece = tokenizer(delimiters);
  if (piece.isNull()) return false;
  token = piece.toString();
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The bracket at the tokenizer's position, read whole by the command
// language's one scanner (quoted literals, nested brackets); the position
// moves past its ')'. A bracket that does not close does not read.
bool takeBracket(ZDW_Tokenizer& tokenizer, BracketValue& value) {
  // The position must be on the '(' itself. If the bracket does not read, the position stays where
  // it was.
  const char* open = tokenizer.getPos();
  if (open == nullptr || !ReadBracket(open, open + std::strlen(open), value)) return false;
  // For "(host(1414)) X", close is the outer ')', so reading resumes at the blank before X.
  tokenizer.setPos(value.close + 1);
  return true;
}

// Built from pointer and length, so the end does not depend on a terminating null.
RWCString textOf(const BracketValue& value) { return RWCString(value.text.data(), value.text.size()); }

// A text's value: the bracket's literal, or its text as it stands.
bool bracketText(ZDW_Tokenizer& tokenizer, RWCString& text) {
  BracketValue value;
  if (!takeBracket(tokenizer, value)) return false;
  text = textOf(value);
  return true;
}

// Passes over the bracket after a word that is not read here (right after
// it, or after blanks as in "DEFINE QLOCAL ('Q1')"), whole, so that its words
// are not taken for keywords; false when that bracket does not close.
bool skipBracket(ZDW_Tokenizer& tokenizer) {
  const char* position = tokenizer.getPos();
  // No position means nothing is left to pass over, which is not a failure.
  if (position == nullptr) return true;
  while (isBlank(*position)) ++position;
  // A word without a bracket leaves the tokenizer where it was. The end of the text also lands
  // here, as the terminating null is not a blank.
  if (*position != '(') return true;
  // takeBracket expects to start on the '(', so the blanks skipped above have to be given up
  // first.
  tokenizer.setPos(position);
  BracketValue value;
  return takeBracket(tokenizer, value);
}

// The identifier a description is stored under depends on the resource type: 2014 for type 0, 2013
// for the queue types, 3502 for channels. 0 means DESCR is not taken for this type, and
// getTextspecial then fails.
int descrIdentifier(int rt) {
  if (rt == 0) return 2014;
  if (isQueue(rt)) return 2013;
  if (isChannel(rt)) return 3502;
  switch (rt) {
    case 3: return 2011;
    case 4: return 4094;
    case 14: return 4078;
    case 20: return 2046;
    case 21: return 2052;
    case 22: return 3555;
    case 23: return 2078;
    default: return 0;
  }
}

}  // namespace

int CMVXTranslate::TextToCMAttributeSet(CMResourceType resourceType, CMAttributeSet& set, const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::TextToCMAttributeSet", ZDW_TRACE_PUBLIC);
  // A null text is read as an empty one: the loop finds no word, the set stays untouched and the
  // result is 1.
  ZDW_Tokenizer tokenizer(RWCString(text == nullptr ? "" : text));
  RWCString token;
  while (nextToken(tokenizer, " \t\n()", token)) {
    int row = 0;
    if (!FindRowByToken(VXTSortedByToken, iSizeOfTokensArray, token.data(), row, tokenIndex)) {
      // The bracket of a word that is not a keyword is passed over whole: a
      // value any user may set (shown as it stands when its brackets pair)
      // would otherwise give keywords of its own.
      if (!skipBracket(tokenizer)) return ZGT_TRACE_RESULT(0);
      continue;
    }
    // The readers return 1 to go on. Flags are looked up by the word itself, since they have no
    // value to read from the tokenizer.
    int ok = 1;
    switch (VXTSortedByToken[row].type) {
      case kVXFlag: ok = getTextnone(token.data(), row, set); break;
      case kVXSpecial: ok = getTextspecial(row, tokenizer, set, resourceType); break;
      case kVXInteger: ok = getTextint(row, tokenizer, set); break;
      case kVXEnumeration: ok = getTextenum(row, tokenizer, set); break;
      case kVXString:
      case kVXStringList:
      case kVXIntegerList: ok = getTextstring(row, tokenizer, set); break;
      default: break;
    }
    // The first value that fails ends the read; words after it are not looked at.
    if (!ok) return ZGT_TRACE_RESULT(0);
  }
  return ZGT_TRACE_RESULT(1);
}

// A flag carries its value in its name, so both forms share an identifier: TRIGGER stores 1 under
// 24 and NOTRIGGER stores 0 there. A flag that is not in the list adds nothing and still returns
// 1, so the read goes on.
int CMVXTranslate::getTextnone(const char* token, int /*row*/, CMAttributeSet& set) {
  static const struct {
    const char* keyword;
    int32_t id;
    int32_t value;
  } kFlags[] = {{"HARDENBO", 8, 1}, {"NOHARDENBO", 8, 0}, {"SHARE", 23, 1},     {"NOSHARE", 23, 0},
                {"TRIGGER", 24, 1}, {"NOTRIGGER", 24, 0}, {"CURRENT", 1523, 1011}, {"SAVED", 1523, 1012}};
  for (const auto& flag : kFlags) {
    if (std::strcmp(flag.keyword, token) == 0) return insertValue(set, flag.id, flag.value);
  }
  return 1;
}

int CMVXTranslate::getTextint(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set) {
  RWCString token;
  // The '(' before the number is a delimiter, so for MAXDEPTH(5000) the token is "5000".
  if (!nextToken(tokenizer, " \t()", token)) return 0;
  bool hasDigits = false;
  // hasDigits is not consulted: a token without leading digits is stored as 0, and one past the
  // 32-bit range as the nearest limit.
  return insertValue(set, VXTSortedByToken[row].value, readDecimal(token, hasDigits));
}

int CMVXTranslate::getTextenum(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getTextenum", ZDW_TRACE_MINOR);
  RWCString word;
  if (!nextToken(tokenizer, " \t()", word)) return ZGT_TRACE_RESULT(0);
  int erow = 0;
  if (!FindRowByToken(VXESortedByToken, iSizeOfEnumsArray, word.data(), erow, eTokenIndex)) return ZGT_TRACE_RESULT(0);
  const int32_t id = VXTSortedByToken[row].value;
  // The table's value stands unless the word's row has type 1. Then the number depends on the
  // keyword as well and comes from contextRows, where ENABLED is 0 for identifier 9 but 1 for 42.
  int32_t value = VXESortedByToken[erow].value;
  // A context word that the keyword does not list fails, as an unknown word does.
  if (VXESortedByToken[erow].type == 1 && !contextValue(word.strip(RWCString::trailing), id, value)) {
    return ZGT_TRACE_RESULT(0);
  }
  return ZGT_TRACE_RESULT(insertValue(set, id, value));
}

// Serves strings, string lists and integer lists alike: the whole bracket becomes one text value,
// so a list such as "A, B" is stored undivided.
int CMVXTranslate::getTextstring(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getTextstring", ZDW_TRACE_MINOR);
  BracketValue bracket;
  if (!takeBracket(tokenizer, bracket)) return ZGT_TRACE_RESULT(0);
  RWCString value = textOf(bracket);
  const int32_t id = VXTSortedByToken[row].value;
  // For these two identifiers the blanks are taken out, so "A, B" is stored as "A,B". Tabs are
  // kept.
  if (id == 1575 || id == 1576) {
    RWCString packed;
    for (size_t i = 0; i < value.length(); ++i) {
      if (value(i) != ' ') packed.append(value(i));
    }
    value = packed;
  }
  return ZGT_TRACE_RESULT(insertText(set, id, value.data()));
}

// Handles keywords whose identifier or accepted values need rules of their own. The case labels
// are identifiers from the keyword table, not always the ones stored: the row for 13 is stored as
// 1510 for a channel. Where id stays 0, the resource type does not take the keyword and the read
// fails.
int CMVXTranslate::getTextspecial(int row, ZDW_Tokenizer& tokenizer, CMAttributeSet& set,
                                  CMResourceType resourceType) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getTextspecial", ZDW_TRACE_MINOR);
  const int rt = resourceType.getResourceType();
  const int32_t rowId = VXTSortedByToken[row].value;
  RWCString piece;
  int32_t value = 0;
  switch (rowId) {
    case 1: {  // APPLTYPE
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      piece = piece.strip(RWCString::trailing);
      // A known word gives the table's number directly, without the keyword-dependent lookup of
      // getTextenum.
      for (const VXToken& e : VXEnums) {
        if (piece == e.keyword) return ZGT_TRACE_RESULT(insertValue(set, 1, e.value));
      }
      // Anything else must be a number of at least 65536: "65536" is stored, "65535" fails.
      if (!inRange(piece, 65536, 999999999, value)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertValue(set, 1, value));
    }
    case 13: {  // MAXMSGL
      int id = 0;
      if (isChannel(rt)) {
        id = 1510;
      } else if (rt == 0 || rt == 1 || (rt >= 5 && rt <= 8) || rt == 21) {
        id = 13;
      }
      if (id == 0 || !nextToken(tokenizer, " \t()", piece)) return ZGT_TRACE_RESULT(0);
      // A value starting with '&' is kept as text; read as a number it has no leading digits and
      // would become 0.
      if (piece.length() > 0 && piece(0) == '&') return ZGT_TRACE_RESULT(insertText(set, id, piece.data()));
      bool hasDigits = false;
      return ZGT_TRACE_RESULT(insertValue(set, id, readDecimal(piece, hasDigits)));
    }
    case 39: {  // EXPRYINT
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      piece = piece.strip(RWCString::trailing);
      // OFF is stored as 0, which is why the numeric range below starts at 1 and a written "0"
      // fails.
      if (piece == "OFF") return ZGT_TRACE_RESULT(insertValue(set, 39, 0));
      if (!inRange(piece, 1, 99999999, value)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertValue(set, 39, value));
    }
    case 1566: {  // KAINT
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      piece = piece.strip(RWCString::trailing);
      // AUTO is stored as -1, outside the range 0 to 99999 accepted for numbers, so the two cannot
      // be confused.
      if (piece == "AUTO") return ZGT_TRACE_RESULT(insertValue(set, 1566, -1));
      if (!inRange(piece, 0, 99999, value)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertValue(set, 1566, value));
    }
    case 1577:    // CLWLRANK
    case 1578: {  // CLWLPRTY
      // Types 2, 15 and 16 keep the table's identifiers 1577 and 1578; the others store rank under
      // 95 and priority under 96.
      const bool channelId = rt == 2 || rt == 15 || rt == 16;
      const int id = rowId == 1577 ? (channelId ? 1577 : 95) : (channelId ? 1578 : 96);
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      // Outside 0 to 9, or without digits, the value is 0.
      if (!inRange(piece.strip(RWCString::trailing), 0, 9, value)) value = 0;
      return ZGT_TRACE_RESULT(insertValue(set, id, value));
    }
    case 1601: {  // CONTROL
      // Type 22 has an identifier of its own; the words and their numbers are the same for both.
      const int id = rt == 22 ? 1601 : 139;
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      if (piece == "MANUAL") return ZGT_TRACE_RESULT(insertValue(set, id, 2));
      if (piece == "STARTONLY") return ZGT_TRACE_RESULT(insertValue(set, id, 1));
      if (piece == "QMGR") return ZGT_TRACE_RESULT(insertValue(set, id, 0));
      return ZGT_TRACE_RESULT(0);
    }
    case 2014: {  // DESCR: the display's fixed-width field
      const int id = descrIdentifier(rt);
      if (id == 0) return ZGT_TRACE_RESULT(0);
      const char* position = tokenizer.getPos();
      // Steps over the '(' so that the width is counted from the first character of the
      // description.
      const char* fieldStart = position == nullptr ? nullptr : position + 1;
      const RWCSubString field = tokenizer.getString(fieldStart, kDescrWidth);
      RWCString text = field.toString();
      const size_t length = field.isNull() ? 0 : field.length();
      if (ZGT_TRACE_FLAGS() & RAS1_DUMP) {
        SnapHex(text.data(), static_cast<int>(text.length()), "Initial Descr Field", __FILE__, __func__, __LINE__);
      }
      // A field the text ends inside loses its closing parenthesis.
      if (length > 0 && length < static_cast<size_t>(kDescrWidth) && text(length - 1) == ')') text.remove(length - 1);
      // Removes the padding that fills the field up to its width.
      text = text.strip(RWCString::trailing);
      if (ZGT_TRACE_FLAGS() & RAS1_DUMP) {
        SnapHex(text.data(), static_cast<int>(text.length()), "Final Descr Field", __FILE__, __func__, __LINE__);
      }
      // For a full field the characters are at 0 to 63 and the ')' at 64, so reading resumes at
      // 65. The brackets inside the description are never seen by the tokenizer.
      if (!field.isNull()) tokenizer.setPos(fieldStart + length + 1);
      return ZGT_TRACE_RESULT(insertText(set, id, text.data()));
    }
    case 2024: {  // XMITQ
      int id = 0;
      if (isQueue(rt)) {
        id = 2024;
      } else if (isChannel(rt) && rt != 19) {
        // Channels use their own identifier, except type 19, for which XMITQ fails.
        id = 3505;
      }
      if (id == 0 || !bracketText(tokenizer, piece)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertText(set, id, piece.data()));
    }
    case 2039: {  // CFSTRUCT
      int id = 0;
      // Of the queue types only 1, 5 and 8 take this keyword; 6 and 7 leave id at 0 and fail.
      if (rt == 1 || rt == 5 || rt == 8) {
        id = 3569;
      } else if (rt == 21) {
        id = 2039;
      }
      if (id == 0 || !bracketText(tokenizer, piece)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertText(set, id, piece.data()));
    }
    case 3506: {  // CONNAME with its port: "host(1414)" is one value, its brackets nested
      // Channels store the name under 3506 and type 20 under 2053; other types fail before the
      // bracket is read.
      const int id = isChannel(rt) ? 3506 : (rt == 20 ? 2053 : 0);
      if (id == 0 || !bracketText(tokenizer, piece)) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertText(set, id, piece.strip(RWCString::trailing).data()));
    }
    case 3583: {  // STGCLASS
      int id = 0;
      if (rt == 14) {
        id = 4079;
      } else if (rt == 1 || rt == 5 || rt == 8 || rt == 21) {
        id = 3583;
      }
      if (id == 0 || !bracketText(tokenizer, piece)) return ZGT_TRACE_RESULT(0);
      piece = piece.strip(RWCString::trailing);
      // A bracket holding only blanks is empty after the strip and fails, whereas XMITQ and
      // CFSTRUCT store what their bracket gives.
      if (piece.isNull()) return ZGT_TRACE_RESULT(0);
      return ZGT_TRACE_RESULT(insertText(set, id, piece.data()));
    }
    case 3839: {  // AUTOSTART
      // Not a value of this resource type: nothing is made or consumed.
      if (rt != 0 && rt != 2) return ZGT_TRACE_RESULT(1);
      if (!nextToken(tokenizer, "()", piece)) return ZGT_TRACE_RESULT(0);
      // Type 0 stores YES as 1 and NO as 2 under 3839; type 2 stores ENABLED as 1 and DISABLED as
      // 0 under 1546. A word from the other type's pair fails.
      if (rt == 0) {
        if (piece == "YES") return ZGT_TRACE_RESULT(insertValue(set, 3839, 1));
        if (piece == "NO") return ZGT_TRACE_RESULT(insertValue(set, 3839, 2));
      } else {
        if (piece == "ENABLED") return ZGT_TRACE_RESULT(insertValue(set, 1546, 1));
        if (piece == "DISABLED") return ZGT_TRACE_RESULT(insertValue(set, 1546, 0));
      }
      return ZGT_TRACE_RESULT(0);
    }
    // A special keyword added to the table needs a case here, or its first appearance in a text
    // ends the read.
    default:
      return ZGT_TRACE_RESULT(0);
  }
}

}  // namespace zgt
