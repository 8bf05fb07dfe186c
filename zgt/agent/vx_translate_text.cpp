// Attribute sets and single attributes to command text (or, through the same
// writers, to PCF parameters).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zgt/agent/vx_translate.h"
#include "zgt/agent/vx_translate_words.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXTR";
// Matches RW_NPOS narrowed to unsigned, so a failed search result can be handed straight to
// AnyNonBlanks.
constexpr unsigned kNoPosition = ~0u;

// One row of the verb table. The verb text opens the parenthesis for the object name and
// CMAttributeSetToText closes it after the quoted name. Rows 0 and 1 have no parenthesis because
// no name is written for them.
struct Head {
  int resourceType;
  // Indexed by update type minus 1, so the caller must check the range 1 to 3 first.
  const char* verbs[3];
};

// The head's verb text by resource type and update type 1 to 3.
const Head kHeads[] = {
    {0, {"", "ALTER QMGR ", ""}},
    {1, {"DEFINE ", "CREATE ", "DELETE "}},
    {3, {"DEFINE PROCESS (", "ALTER  PROCESS (", "DELETE PROCESS ("}},
    {4, {"DEFINE NAMELIST (", "ALTER NAMELIST  (", "DELETE NAMELIST  ("}},
    {5, {"DEFINE QLOCAL  (", "ALTER  QLOCAL  (", "DELETE QLOCAL  ("}},
    {6, {"DEFINE QREMOTE  (", "ALTER  QREMOTE  (", "DELETE QREMOTE  ("}},
    {7, {"DEFINE QALIAS  (", "ALTER  QALIAS  (", "DELETE QALIAS  ("}},
    {8, {"DEFINE QMODEL  (", "ALTER  QMODEL  (", "DELETE QMODEL  ("}},
    {14, {"DEFINE STGCLASS (", "ALTER STGCLASS  (", "DELETE STGCLASS  ("}},
    {20, {"DEFINE AUTHINFO (", "ALTER AUTHINFO  (", "DELETE AUTHINFO  ("}},
    {21, {"DEFINE CFSTRUCT (", "ALTER CFSTRUCT  (", "DELETE CFSTRUCT  ("}},
    {22, {"DEFINE LISTENER (", "ALTER LISTENER  (", "DELETE LISTENER  ("}},
    {23, {"DEFINE SERVICE (", "ALTER SERVICE  (", "DELETE SERVICE  ("}},
};
const char* const kChannelVerbs[3] = {"DEFINE CHANNEL (", "ALTER CHANNEL (", "DELETE CHANNEL ("};

// Each text starts with the parenthesis that closes the channel name, so it has to follow the
// quoted name directly: ALTER CHANNEL ('A') CHLTYPE(SDR).
const char* channelTypeText(int resourceType) {
  switch (resourceType) {
    case 9: return ") CHLTYPE(SDR) ";
    case 10: return ") CHLTYPE(SVR) ";
    case 11: return ") CHLTYPE(RCVR) ";
    case 12: return ") CHLTYPE(RQSTR) ";
    case 13: return ") CHLTYPE(SVRCONN) ";
    case 15: return ") CHLTYPE(CLUSSDR) ";
    case 16: return ") CHLTYPE(CLUSRCVR) ";
    case 19: return ") CHLTYPE(CLNTCONN) ";
    default: return ") CHLTYPE(UNKNOWN_TYPE) ";
  }
}

// String identifiers whose commas separate list items inside one literal.
bool listsWithCommas(int id) {
  // For these identifiers getAttrstring turns each comma of the value into a literal boundary. A
  // comma under any other identifier stays ordinary text inside its literal.
  switch (id) {
    case 4093: case 3508: case 3509: case 3510: case 3511: case 3513: case 3514: case 3515: case 3516:
    case 3534: case 3535:
      return true;
    default:
      return false;
  }
}

// Shared by ValueFormOf and getAttrspecial, so a key added here is both reported as text and
// written as DESCR.
bool isDescription(long key) {
  switch (key) {
    case 2011: case 2013: case 2014: case 2046: case 2052: case 2078: case 3502: case 3555: case 4078: case 4094:
      return true;
    default:
      return false;
  }
}

// Doubles each apostrophe so that it cannot end the surrounding literal: IT'S becomes IT''S. The
// enclosing quotes are left to the caller.
void appendDoubled(RWCString& out, const char* value) {
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == '\'') out.append('\'');
    out.append(*p);
  }
}

struct WordNumber {
  const char* word;
  VXLONG number;
};

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Splits at ',' keeping empty items.
std::vector<std::string> splitAtCommas(const char* text) {
  // The terminator closes the last item as well, so the result has one item more than the text has
  // commas: "A,,B" gives A, an empty item and B, and an empty text gives one empty item.
  std::vector<std::string> items;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      items.emplace_back(start, static_cast<size_t>(p - start));
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return items;
}

}  // namespace

// Null and empty input both give a pair of quotes with nothing between them.
RWCString QuotedLiteral(const char* value) {
  RWCString out("'");
  appendDoubled(out, value == nullptr ? "" : value);
  out.append('\'');
  return out;
}

// Rebuilds each attribute under its application key with the second key part set to 0, the form in
// which CMAttributeSetToText looks attributes up. Attributes that differ only in that second part
// collapse into one, and the first one iterated wins.
void CopyWithBareKeys(const CMAttributeSet& from, CMAttributeSet& to) {
  CMAttributeSetIterator next(const_cast<CMAttributeSet&>(from), LockShared);
  while (const CMAttribute* attribute = next.getNext()) {
    auto* copy = new CMAttribute(*attribute);
    copy->setKey(CMAttributeKey(attribute->getApplAttrKey(), 0));
    // A result of 0 means the set did not take the copy, so it is still ours to delete. Otherwise
    // it stays with the set and must not be touched here.
    if (to.insertIfUnique(copy) == 0) delete copy;
  }
}

// Tells a caller how the writers would treat an identifier without writing anything. The token
// table decides first. Identifiers that are special there, or absent from it, are judged by the
// lists below, which have to stay in step with getAttrspecial.
VXValueForm ValueFormOf(long id) {
  // This function can run before any translator object exists, so it builds the tables itself
  // before searching them.
  BuildSharedTokenTables();
  const int row = hSearch(VXTSortedByAttrValue, 0, iSizeOfTokensArray - 1, id);
  if (row >= 0) {
    switch (VXTSortedByAttrValue[row].type) {
      case kVXFlag: case kVXInteger: case kVXEnumeration: return VXValueForm::Number;
      case kVXSpecial: break;
      default: return VXValueForm::Text;
    }
  }
  // The special writer's keywords (getAttrspecial).
  if (isDescription(id)) return VXValueForm::Text;
  switch (id) {
    case 2039: case 3569: case 2053: case 3506: case 2024: case 3505: return VXValueForm::Text;
    case 13: case 1510: case 96: case 1578: case 95: case 1577: case 39: case 1566: case 139: case 1601: case 1546:
    case 3839: case 1:
      return VXValueForm::Number;
    // These go through getAttrint, which writes a number when the value is numeric and the raw
    // text otherwise.
    case 3583: case 4079: return VXValueForm::NumberOrName;
    default: return VXValueForm::Unwritten;
  }
}

// Looks at the half-open range from start to end, where only blank and tab count as blank. An end
// past the text is clipped, and an empty range or a kNoPosition bound yields 0.
int AnyNonBlanks(const RWCString& s, unsigned start, unsigned end) {
  if (start == kNoPosition || end == kNoPosition) return 0;
  size_t stop = end < s.length() ? end : s.length();
  for (size_t i = start; i < stop; ++i) {
    if (!isBlankOrTab(s(i))) return 1;
  }
  return 0;
}

// The common exit for word-valued attributes. Text output appends the word, while a PCF message
// receives the attribute's own numeric value and the word is ignored, so a caller that needs
// another number must pass an attribute holding it.
void setRWCStringPCF(const char* word, RWCString* out, const CMAttribute& attribute, PCFMessage* pcf) {
  if (pcf == nullptr) {
    if (out != nullptr && word != nullptr) out->append(word);
    return;
  }
  int valid = 0;
  pcf->NewParameter(translateToPCFKey(attribute.getAttrKey()), attribute.getValue(valid, 0));
}

// The four buffers are separate because their uses overlap: commandText grows while attributeText
// is reset for every attribute, and CMAttributeToText splits attributeText into the other two.
CMVXTranslate::CMVXTranslate()
    : attributeText(new RWCString), commandText(new RWCString), keywordText(new RWCString), valueText(new RWCString) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMVXTranslate", ZDW_TRACE_PUBLIC);
  BuildSharedTokenTables();
}

CMVXTranslate::~CMVXTranslate() {
  delete attributeText;
  delete commandText;
  delete keywordText;
  delete valueText;
}

// Builds a whole command: verb and name, then extras tied to the resource type, then the
// attributes in the order of the type's list. Set members that are not in that list are left out.
// The returned pointer refers to commandText and holds only until the next call on this object.
const char* CMVXTranslate::CMAttributeSetToText(CMResourceType type, const char* name, long updateType,
                                                const CMAttributeSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMAttributeSetToText", ZDW_TRACE_PUBLIC);
  *commandText = emptyText;
  const int resourceType = type.getResourceType();
  const VXAttributeList list = AttributeListForResourceType(resourceType);
  if (list.ids == nullptr) return commandText->data();
  // Trailing blanks are stripped before quoting, so a name padded to a fixed width does not carry
  // its padding into the literal.
  const RWCString quoted = QuotedLiteral(RWCString(name == nullptr ? "" : name).strip(RWCString::trailing));
  const bool knownUpdate = updateType >= 1 && updateType <= 3;

  const bool channel = IsChannelResourceType(resourceType);
  if (channel) {
    // An update type outside 1 to 3 writes no verb, but the name and attributes still follow.
    if (knownUpdate) commandText->append(kChannelVerbs[updateType - 1]);
    commandText->append(quoted);
    // A delete closes the name without a CHLTYPE. Only type 19 adds a table clause in its place.
    if (updateType == 3) {
      commandText->append(") ");
      if (resourceType == 19) commandText->append("CHLTABLE(CLNTTBL) ");
    } else {
      commandText->append(channelTypeText(resourceType));
    }
  } else {
    for (const Head& head : kHeads) {
      if (head.resourceType != resourceType) continue;
      if (knownUpdate) commandText->append(head.verbs[updateType - 1]);
      break;
    }
    if (resourceType != 0 && resourceType != 1) {
      commandText->append(quoted);
      commandText->append(") ");
    }
    if (resourceType == 5 && updateType == 3) {
      const CMAttribute* purge = set.findAttrKey(1007, 0);
      int valid = 0;
      // The -1 marks an absent choice in the trace line. An absent choice leads to PURGE.
      int value = purge == nullptr ? -1 : purge->getValue(valid, 0);
      if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("ZGT_LQ_DELETE_PURGE='%d'", value);
      // NOPURGE only for a choice whose value is numeric and 0. The update
      // request refuses a choice that is no number before it gets here.
      commandText->append(purge != nullptr && valid && value == 0 ? "NOPURGE " : "PURGE ");
    }
    // The transport is written straight after the name, and the loop below skips 1501 for this
    // type so that it does not appear twice. Without one in the set, a temporary attribute with
    // the value 2 supplies it.
    if (resourceType == 22) {
      const CMAttribute* transport = set.findAttrKey(1501, 0);
      if (transport != nullptr) {
        commandText->append(CMAttributeToTextPCF(*transport, 0, nullptr));
      } else {
        CMAttribute tcp(1501, 0);
        tcp.setValue(2L);
        commandText->append(CMAttributeToTextPCF(tcp, 0, nullptr));
      }
    }
  }

  bool force = false;
  for (int i = 0; i < list.count; ++i) {
    const int id = list.ids[i];
    const CMAttribute* attr = set.findAttrKey(static_cast<short>(id), 0);
    if (attr == nullptr) continue;
    if (id == 2039 || id == 2045) continue;
    if (id == 1501 && resourceType == 22) continue;
    // A blank list of names must become an empty pair of parentheses. The string writer would
    // produce a quoted literal instead.
    if (id == 4093) {
      RWCString names;
      attr->getValue(names, 0);
      if (!AnyNonBlanks(names, 0, static_cast<unsigned>(names.length()))) {
        commandText->append("NAMES() ");
        continue;
      }
    }
    // Only remembered here, because FORCE belongs once at the end of the command. The attribute
    // itself is still written below.
    if (id == 2025 && updateType == 2) force = true;
    // Apostrophes inside values (descriptions included) are doubled by the
    // string writer itself.
    commandText->append(CMAttributeToTextPCF(*attr, 0, nullptr));
  }
  if (force) commandText->append(" FORCE ");
  return commandText->data();
}

// Resets attributeText, finds the attribute's row in the token table and passes it to the writer
// for that type. A bws of 0 gives command syntax, with quoted strings and flags such as NOSHARE;
// any other value gives the keyword and value form that CMAttributeToText splits. With a PCF
// message the writers add parameters to it and leave the text alone. The result is overwritten by
// the next call, so callers copy it at once.
const char* CMVXTranslate::CMAttributeToTextPCF(const CMAttribute& attr, int bws, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMAttributeToTextPCF", ZDW_TRACE_MINOR);
  *attributeText = emptyText;
  int row = 0;
  if (FindRowByAttrValue(VXTSortedByAttrValue, iSizeOfTokensArray, attr, row)) {
    const VXToken& token = VXTSortedByAttrValue[row];
    switch (token.type) {
      case kVXFlag: getAttrnone(attributeText, attr, bws, pcf); break;
      case kVXSpecial: getAttrspecial(attributeText, attr, pcf); break;
      case kVXInteger: getAttrint(token.keyword, attributeText, attr, pcf); break;
      case kVXString: getAttrstring(token.keyword, attributeText, attr, pcf, bws == 0, 0); break;
      case kVXEnumeration: getAttrenum(token.keyword, attributeText, attr, pcf); break;
      case kVXStringList: getAttrstring(token.keyword, attributeText, attr, pcf, bws == 0, 1); break;
      case kVXIntegerList: getAttrintList(token.keyword, attributeText, attr, pcf); break;
      default: break;
    }
  } else {
    // Keys without a table row can still have a keyword in getAttrspecial. If they have none there
    // either, nothing is written.
    getAttrspecial(attributeText, attr, pcf);
  }
  return attributeText->data();
}

// In command syntax the word itself carries the state, as in SHARE or NOSHARE. With a nonzero bws
// the keyword stays fixed and TRUE or FALSE follows, so that it can be split into keyword and
// value.
void CMVXTranslate::getAttrnone(RWCString* text, const CMAttribute& attr, int bws, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrnone", ZDW_TRACE_MINOR);
  int valid = 0;
  const bool on = attr.getValue(valid, 0) != 0;
  const char* word = nullptr;
  switch (static_cast<long>(attr.getAttrKey())) {
    case 8:
      word = bws == 0 ? (on ? " HARDENBO " : " NOHARDENBO ") : (on ? " HARDENBO TRUE " : " HARDENBO FALSE ");
      break;
    case 23:
      word = bws == 0 ? (on ? " SHARE " : " NOSHARE ") : (on ? " SHARE TRUE" : " SHARE FALSE");
      break;
    case 24:
      word = bws == 0 ? (on ? " TRIGGER " : " NOTRIGGER ") : (on ? " TRIGGER TRUE" : " TRIGGER FALSE");
      break;
    case 1523:
      // This one is a choice between two words, so it compares the raw value with 1011 instead of
      // testing for nonzero.
      word = attr.getValue(valid, 0) == 1011 ? " CURRENT " : " SAVED ";
      break;
    default:
      return;
  }
  setRWCStringPCF(word, text, attr, pcf);
}

// Writes a numeric 100 under MAXMSGL as "MAXMSGL( 100 ) ". An attribute with no values leaves the
// bare keyword in text output and adds nothing to a PCF message.
void CMVXTranslate::getAttrint(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrint", ZDW_TRACE_MINOR);
  int valid = 0;
  const int value = attr.getValue(valid, 0);
  if (pcf != nullptr) {
    if (attr.getCount() > 0) pcf->NewParameter(translateToPCFKey(attr.getAttrKey()), value);
    return;
  }
  text->append(keyword);
  if (attr.getCount() == 0) return;
  if (valid) {
    text->append("( ");
    text->append(std::to_string(value).c_str());
    text->append(" ) ");
  } else {
    // The value is not numeric, so its text goes out unquoted. This is how a name gets through for
    // keys that accept either.
    RWCString raw;
    attr.getValue(raw, 0);
    text->append("( ");
    text->append(raw);
    text->append(") ");
  }
}

// Writes all values of the attribute under one keyword: A and B give ('A' , 'B') with addQ set and
// (A , B) without it. The multi flag matters only for PCF, where it sends each value as a string
// list split at its commas instead of as a plain string.
void CMVXTranslate::getAttrstring(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf,
                                  int addQ, int multi) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrstring", ZDW_TRACE_MINOR);
  const int count = attr.getCount();
  const bool null = attr.isNull() != 0;
  const int id = attr.getApplAttrKey();
  const long pcfId = translateToPCFKey(attr.getAttrKey());
  if (pcf != nullptr) {
    for (int i = 0; i < count; ++i) {
      // A null attribute is sent as this single blank, and the loop stops after that one
      // parameter.
      RWCString value(" ");
      if (!null) attr.getValue(value, i);
      if (multi == 0) {
        pcf->NewParameter(pcfId, value.data());
      } else {
        // The list goes through a block of the memory manager, at least two
        // bytes so that an empty text can become one blank in place.
        int size = static_cast<int>(value.length()) + 2;
        char* block = static_cast<char*>(CMMemoryManager::operator new(static_cast<size_t>(size)));
        std::memcpy(block, value.data(), value.length() + 1);
        // May free the block and return a larger one, changing size to match. The delete below
        // therefore has to use the returned pointer and the updated size.
        block = replaceNullsWithBlanks(block, size);
        const std::vector<std::string> items = splitAtCommas(block);
        CMMemoryManager::operator delete(block, static_cast<size_t>(size));
        size_t longest = 0;
        for (const std::string& item : items) longest = item.size() > longest ? item.size() : longest;
        if (!items.empty() && longest > 0) {
          // A string list parameter needs items of equal length, so each is padded with blanks to
          // the longest: "AB,C" becomes the four bytes "ABC " with an item length of 2.
          std::vector<unsigned char> strings(items.size() * longest, ' ');
          for (size_t k = 0; k < items.size(); ++k) std::memcpy(&strings[k * longest], items[k].data(), items[k].size());
          pcf->NewParameterList(pcfId, static_cast<VXLONG>(items.size()), static_cast<VXLONG>(longest), strings.data(),
                                VXCCSI_Q_MGR);
        }
      }
      if (null) break;
    }
    return;
  }
  text->append(keyword);
  for (int i = 0; i < count; ++i) {
    if (i == 0) {
      text->append('(');
      if (addQ) text->append('\'');
    } else {
      // Closes the previous literal before the separator and opens the next one after it. The last
      // literal is closed after the loop.
      if (addQ) text->append('\'');
      text->append(" , ");
      if (addQ) text->append('\'');
    }
    // Null is written as one blank inside the parentheses, so the result is (' ') when quoting is
    // on.
    if (null) {
      text->append(' ');
      break;
    }
    RWCString value;
    attr.getValue(value, i);
    if (!addQ) {
      text->append(value);
    } else if (listsWithCommas(id)) {
      // Apostrophes are doubled before the commas are split. In the other order the quotes added
      // around the commas would be doubled too. The value O'A,B becomes O''A','B inside the outer
      // quotes.
      RWCString doubled;
      appendDoubled(doubled, value.data());
      ScanAddQuotesforCommas(*text, doubled.data());
    } else {
      appendDoubled(*text, value.data());
    }
  }
  if (count == 0) return;
  if (addQ) text->append('\'');
  text->append(") ");
}

// Looks up the word for the key and value, then writes "KEYWORD( WORD ) " or, for PCF, the number
// behind it. A value without a rule is traced and leaves just the keyword in text output. A rule
// that yields no word gives empty parentheses in text and no PCF parameter.
void CMVXTranslate::getAttrenum(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrenum", ZDW_TRACE_MINOR);
  const long key = attr.getAttrKey();
  int valid = 0;
  const int v = attr.getValue(valid, 0);
  std::string scratch;
  const char* word = nullptr;
  const bool hasRule = EnumWordFor(key, v, scratch, word);
  if (pcf == nullptr) text->append(keyword);
  if (!hasRule) {
    if (ZGT_TRACE_FLAGS() & RAS1_ERROR) ZGT_TRACE_LINE("VXTR Error - no case statement for %d value=%d", static_cast<int>(key), v);
    return;
  }
  if (attr.getCount() == 0) return;
  if (pcf != nullptr) {
    if (word == nullptr) return;
    // In PCF any value other than 1 is sent as 0 under the key with second part 1. The text form
    // needs no such change, since there the word alone carries the choice.
    if (key == 1568 && v != 1) {
      CMAttribute required(1568, 1);
      required.setValue(0L);
      setRWCStringPCF(word, text, required, pcf);
      return;
    }
    setRWCStringPCF(word, text, attr, pcf);
    return;
  }
  text->append("( ");
  if (word != nullptr) setRWCStringPCF(word, text, attr, nullptr);
  text->append(" ) ");
}

// Text output passes the stored list through unchanged. PCF needs numbers, so only the two
// identifiers that have a word table here are sent: "RLE,ZLIBHIGH" becomes 1 and 4.
void CMVXTranslate::getAttrintList(const char* keyword, RWCString* text, const CMAttribute& attr, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrintList", ZDW_TRACE_MINOR);
  RWCString value;
  attr.getValue(value, 0);
  if (pcf == nullptr) {
    text->append(keyword);
    text->append(" (");
    text->append(value);
    text->append(") ");
    return;
  }
  const int id = attr.getApplAttrKey();
  if (id != 1575 && id != 1576) return;
  static const WordNumber kWords[] = {{"NONE", 0}, {"SYSTEM", 8}, {"RLE", 1}, {"ZLIBFAST", 2}, {"ZLIBHIGH", 4}};
  VXLONG numbers[4];
  VXLONG count = 0;
  for (const std::string& item : splitAtCommas(value.data())) {
    // The array holds four numbers, so further items are ignored.
    if (count == 4) break;
    for (const WordNumber& w : kWords) {
      // Compares only as many characters as the shorter side has, so an item padded with trailing
      // blanks still matches its word. An item that matches no word is dropped.
      size_t n = std::min(item.size(), std::strlen(w.word));
      if (std::strncmp(item.data(), w.word, n) == 0) {
        numbers[count++] = w.number;
        break;
      }
    }
  }
  pcf->NewParameterList(translateToPCFKey(attr.getAttrKey()), count, numbers);
}

// Chooses keyword and writer by key for attributes whose table row is special or missing. Strings
// are quoted here whatever the bws value, and CMAttributeToText removes those quotes again. A
// keyword added here also needs an entry in ValueFormOf.
void CMVXTranslate::getAttrspecial(RWCString* text, const CMAttribute& attr, PCFMessage* pcf) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::getAttrspecial", ZDW_TRACE_MINOR);
  const long key = attr.getAttrKey();
  if (isDescription(key)) return getAttrstring("DESCR", text, attr, pcf, 1, 0);
  switch (key) {
    case 2039: case 3569: return getAttrstring("CFSTRUCT", text, attr, pcf, 1, 0);
    case 2053: case 3506: return getAttrstring("CONNAME", text, attr, pcf, 1, 0);
    case 2024: case 3505: return getAttrstring("XMITQ", text, attr, pcf, 1, 0);
    case 13: case 1510: return getAttrint("MAXMSGL", text, attr, pcf);
    case 3583: case 4079: return getAttrint("STGCLASS", text, attr, pcf);
    case 96: case 1578: return getAttrint("CLWLPRTY", text, attr, pcf);
    case 95: case 1577: return getAttrint("CLWLRANK", text, attr, pcf);
    case 39: return getAttrenum("EXPRYINT", text, attr, pcf);
    case 1566: return getAttrenum("KAINT", text, attr, pcf);
    case 139: case 1601: return getAttrenum("CONTROL", text, attr, pcf);
    case 1546: case 3839: return getAttrenum("AUTOSTART", text, attr, pcf);
    case 1: {
      int valid = 0;
      const int v = attr.getValue(valid, 0);
      if (!valid) return;
      // Values from 65536 to 999999999 are written as plain numbers. Everything else goes through
      // the word lookup, and a value that is not numeric writes nothing.
      if (v > 65535 && v <= 999999999) return getAttrint("APPLTYPE", text, attr, pcf);
      return getAttrenum("APPLTYPE", text, attr, pcf);
    }
    default:
      return;
  }
}

// Splits the keyword and value form at the first blank or parenthesis, then unwraps the value.
// "MAXMSGL( 100 ) " gives MAXMSGL and "100 ", where only the leading blank is stripped. " SHARE
// TRUE" has no parentheses and keeps its blank, giving " TRUE". Both pointers refer to members and
// hold until the next call.
int CMVXTranslate::CMAttributeToText(const CMAttribute& attr, const char*& keyword, const char*& value) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::CMAttributeToText", ZDW_TRACE_MINOR);
  *keywordText = emptyText;
  *valueText = emptyText;
  // Set early so that the return for an attribute with no text still hands back valid pointers.
  keyword = keywordText->data();
  value = valueText->data();
  const RWCString t(CMAttributeToTextPCF(attr, 1, nullptr));
  size_t start = 0;
  while (start < t.length() && (t(start) == ' ' || t(start) == '(')) ++start;
  size_t stop = start;
  while (stop < t.length() && t(stop) != ' ' && t(stop) != '(') ++stop;
  if (stop == start) return 1;
  keywordText->append(t.data() + start, stop - start);
  valueText->append(t.data() + stop, t.length() - stop);
  RWCString& v = *valueText;
  // The outermost pair is wanted, so the first opening and the last closing parenthesis are used.
  // Parentheses inside the value survive, and the pair is removed only when nothing but blanks
  // lies outside it.
  const size_t open = v.first('(');
  const size_t close = v.last(')');
  if (open != RW_NPOS && close != RW_NPOS && close > open && !AnyNonBlanks(v, 0, static_cast<unsigned>(open)) &&
      !AnyNonBlanks(v, static_cast<unsigned>(close + 1), static_cast<unsigned>(v.length()))) {
    // The tail goes first, because removing the front would shift the position held in close.
    v.remove(close);
    v.remove(0, open + 1);
    const size_t firstQuote = v.first('\'');
    if (firstQuote == RW_NPOS) {
      v = v.strip(RWCString::leading);
    } else {
      const size_t lastQuote = v.last('\'');
      if (lastQuote > firstQuote && !AnyNonBlanks(v, 0, static_cast<unsigned>(firstQuote)) &&
          !AnyNonBlanks(v, static_cast<unsigned>(lastQuote + 1), static_cast<unsigned>(v.length()))) {
        v.remove(lastQuote);
        v.remove(0, firstQuote + 1);
        // The literal's doubled apostrophes are one apostrophe of the value.
        for (size_t at = v.index("''"); at != RW_NPOS; at = v.index("''", at + 1)) v.remove(at, 1);
      }
    }
  }
  // Fetched again because the appends and removals above may have moved the strings' storage.
  keyword = keywordText->data();
  value = valueText->data();
  return 1;
}

// Ends one literal and starts the next at each comma: A,B becomes A','B. The caller supplies the
// outer quotes and has already doubled the apostrophes.
void CMVXTranslate::ScanAddQuotesforCommas(RWCString& out, const char* value) {
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p == ',') {
      out.append("','");
    } else {
      out.append(*p);
    }
  }
}

// Puts a blank into each empty item of a comma list: ",A,,B," becomes " ,A, ,B, ". Takes over a
// block from CMMemoryManager and returns either the same block or a new one. In the second case
// the old block is freed and size is updated, so the caller must go on with the returned pointer
// only.
char* CMVXTranslate::replaceNullsWithBlanks(char* text, int& size) {
  ZGT_TRACE_FUNCTION(kUnit, "CMVXTranslate::replaceNullsWithBlanks", ZDW_TRACE_MINOR);
  const size_t length = strnlen(text, static_cast<size_t>(size));
  // An empty text with room for two bytes becomes one blank in place, without a new block.
  if (length == 0 && size >= 2) {
    text[0] = ' ';
    text[1] = '\0';
    return text;
  }
  // Counts the blanks first, so that the new block can be allocated once: one for a leading comma,
  // one for each adjacent pair and one for a trailing comma. A lone "," counts twice and becomes "
  // , ".
  int insertions = length == 0 ? 1 : 0;
  if (length > 0) {
    if (text[0] == ',') ++insertions;
    for (size_t i = 0; i + 1 < length; ++i) {
      if (text[i] == ',' && text[i + 1] == ',') ++insertions;
    }
    if (text[length - 1] == ',') ++insertions;
  }
  if (insertions == 0) return text;
  const int newSize = std::max(size + insertions, static_cast<int>(length) + insertions + 1);
  char* out = static_cast<char*>(CMMemoryManager::operator new(static_cast<size_t>(newSize)));
  size_t o = 0;
  if (length == 0) out[o++] = ' ';
  for (size_t i = 0; i < length; ++i) {
    // A comma at the start or right after another comma ends an empty item, so the blank goes in
    // before it. The trailing item has no comma after it and is handled below the loop.
    if (text[i] == ',' && (i == 0 || text[i - 1] == ',')) out[o++] = ' ';
    out[o++] = text[i];
  }
  if (length > 0 && text[length - 1] == ',') out[o++] = ' ';
  out[o] = '\0';
  // Must come before size changes, since the old block is released with its old size.
  CMMemoryManager::operator delete(text, static_cast<size_t>(size));
  size = newSize;
  return out;
}

}  // namespace zgt
