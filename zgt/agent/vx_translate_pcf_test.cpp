/*
 * Checks the translator's path from attribute sets to PCF messages and back, and its keyword
 * lookup and import conversion. PCFTranslation turns a set or a single attribute into a fresh
 * message, and describe flattens that message to one line of text, so a whole command is compared
 * as a string, parameter order included. PCFResponses goes the other way: a message built by hand
 * or by the translator is read into a set whose values are compared. The fixture's translator is
 * shared by the calls of one test, while messages and sets are made anew for each case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vx/vxpcf.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/agent/testing/attribute_builders.h"
#include "zgt/agent/vx_translate_words.h"

namespace zgt {
namespace {

using testing_support::Add;
using testing_support::MakeAttribute;
using testing_support::ValueOf;

// The length is passed in because the strings of a list lie side by side in fixed-width slots. For
// a string of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so erase empties
// the string.
std::string trimmed(const unsigned char* bytes, VXLONG length) {
  std::string s(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// "cmd=C id=value ..." with strings quoted, lists in brackets.
std::string describe(PCFMessage& message) {
  // A message whose command was never set shows as "cmd=0"; the tests rely on this to see that no
  // command was chosen.
  std::string out = "cmd=" + std::to_string(message.Command());
  for (PCFMessageIterator it(&message); !it.IsNull(); ++it) {
    out += " " + std::to_string(it.Parameter()) + "=";
    switch (it.Type()) {
      case VXCFT_INTEGER: out += std::to_string(it.Value()); break;
      case VXCFT_STRING: out += "'" + trimmed(it.Strings(), it.StringLength()) + "'"; break;
      case VXCFT_INTEGER_LIST: {
        out += "[";
        for (VXLONG i = 0; i < it.Count(); ++i) out += (i ? "," : "") + std::to_string(it.IntValues()[i]);
        out += "]";
        break;
      }
      case VXCFT_STRING_LIST: {
        out += "[";
        // String i starts at i times the common length, so the slots are cut by width and each
        // loses its own padding.
        for (VXLONG i = 0; i < it.Count(); ++i)
          out += (i ? ",'" : "'") + trimmed(it.Strings() + i * it.StringLength(), it.StringLength()) + "'";
        out += "]";
        break;
      }
      // A structure of another type leaves a "?" in the text, so it fails a comparison instead of
      // vanishing.
      default: out += "?"; break;
    }
  }
  return out;
}

class PCFTranslation : public ::testing::Test {
 protected:
  // The default name "Q1" is what the expected texts of the command table repeat for every type
  // that writes a name parameter.
  std::string command(int type, long update, const CMAttributeSet& set, const char* name = "Q1") {
    PCFMessage message(64, kPCFMaximumSize);
    EXPECT_EQ(translator_.CMAttributeSetToPCF(CMResourceType(0, static_cast<short>(type)), name, update, set, &message),
              1);
    return describe(message);
  }
  std::string parameter(int id, std::initializer_list<const char*> values) {
    CMAttribute* attr = MakeAttribute(id, values);
    PCFMessage message(64, kPCFMaximumSize);
    // With a message given, the attribute goes into the message and the returned text is empty.
    EXPECT_STREQ(translator_.CMAttributeToTextPCF(*attr, 0, &message), "");
    delete attr;
    std::string d = describe(message);
    // Drops the leading command: "cmd=0 15=5000" becomes "15=5000". Without a blank no parameter
    // was written, and substr from d.size() yields "" rather than throwing.
    return d.substr(d.find(' ') == std::string::npos ? d.size() : d.find(' ') + 1);
  }
  CMVXTranslate translator_;
};

// The three columns are update types 1, 2 and 3: create, change, delete. The set is empty, so each
// parameter seen comes from the type itself: the name, the queue type 20, the channel type 1511,
// and the defaults 1007=1 for a local queue delete and 1501=2 for a listener create or change.
// Channels write 1511 except on delete, where type 19 alone adds 1526=2. Types 14 and 21 have
// table rows of zeros, so nothing is written for them.
TEST_F(PCFTranslation, CommandsPerResourceTypeAndUpdateType) {
  struct Case {
    int type;
    const char* commands[3];
  } cases[] = {
      {0, {"cmd=0", "cmd=1", "cmd=0"}},
      {1, {"cmd=11 2016='Q1'", "cmd=8 2016='Q1'", "cmd=12 2016='Q1'"}},
      {3, {"cmd=5 2012='Q1'", "cmd=3 2012='Q1'", "cmd=6 2012='Q1'"}},
      {4, {"cmd=34 2010='Q1'", "cmd=32 2010='Q1'", "cmd=35 2010='Q1'"}},
      {5, {"cmd=11 2016='Q1' 20=1", "cmd=8 2016='Q1' 20=1", "cmd=12 2016='Q1' 20=1 1007=1"}},
      {6, {"cmd=11 2016='Q1' 20=6", "cmd=8 2016='Q1' 20=6", "cmd=12 2016='Q1' 20=6"}},
      {7, {"cmd=11 2016='Q1' 20=3", "cmd=8 2016='Q1' 20=3", "cmd=12 2016='Q1' 20=3"}},
      {8, {"cmd=11 2016='Q1' 20=2", "cmd=8 2016='Q1' 20=2", "cmd=12 2016='Q1' 20=2"}},
      {2, {"cmd=23 3501='Q1' 1511=6", "cmd=21 3501='Q1' 1511=6", "cmd=24 3501='Q1'"}},
      {9, {"cmd=23 3501='Q1' 1511=1", "cmd=21 3501='Q1' 1511=1", "cmd=24 3501='Q1'"}},
      {10, {"cmd=23 3501='Q1' 1511=2", "cmd=21 3501='Q1' 1511=2", "cmd=24 3501='Q1'"}},
      {11, {"cmd=23 3501='Q1' 1511=3", "cmd=21 3501='Q1' 1511=3", "cmd=24 3501='Q1'"}},
      {12, {"cmd=23 3501='Q1' 1511=4", "cmd=21 3501='Q1' 1511=4", "cmd=24 3501='Q1'"}},
      {13, {"cmd=23 3501='Q1' 1511=7", "cmd=21 3501='Q1' 1511=7", "cmd=24 3501='Q1'"}},
      {15, {"cmd=23 3501='Q1' 1511=9", "cmd=21 3501='Q1' 1511=9", "cmd=24 3501='Q1'"}},
      {16, {"cmd=23 3501='Q1' 1511=8", "cmd=21 3501='Q1' 1511=8", "cmd=24 3501='Q1'"}},
      {19, {"cmd=23 3501='Q1' 1511=6", "cmd=21 3501='Q1' 1511=6", "cmd=24 3501='Q1' 1526=2"}},
      {14, {"cmd=0", "cmd=0", "cmd=0"}},
      {20, {"cmd=81 2045='Q1'", "cmd=79 2045='Q1'", "cmd=82 2045='Q1'"}},
      {21, {"cmd=0", "cmd=0", "cmd=0"}},
      {22, {"cmd=95 3554='Q1' 1501=2", "cmd=93 3554='Q1' 1501=2", "cmd=96 3554='Q1'"}},
      {23, {"cmd=151 2077='Q1'", "cmd=149 2077='Q1'", "cmd=152 2077='Q1'"}},
      {17, {"cmd=0", "cmd=0", "cmd=0"}},
      {24, {"cmd=0", "cmd=0", "cmd=0"}},
  };
  CMAttributeSet empty;
  for (const Case& c : cases) {
    for (int update = 1; update <= 3; ++update) {
      EXPECT_EQ(command(c.type, update, empty), c.commands[update - 1]) << "type " << c.type << " update " << update;
    }
  }
  // An update type outside 1 to 3 sets no command, but the name and queue type are still written.
  // The range check also keeps updateType - 1 inside the three-element command arrays.
  EXPECT_EQ(command(5, 7, empty), "cmd=0 2016='Q1' 20=1");
}

// Only a valid 0 gives 1007=0. An absent attribute, a 1 and the non-numeric "abc" all end in
// 1007=1.
TEST_F(PCFTranslation, PurgeChoiceOfALocalQueueDelete) {
  const std::pair<const char*, int> cases[] = {{nullptr, 1}, {"0", 0}, {"1", 1}, {"abc", 1}};
  for (const auto& [value, purge] : cases) {
    CMAttributeSet set;
    if (value != nullptr) Add(set, 1007, {value});
    EXPECT_EQ(command(5, 3, set), "cmd=12 2016='Q1' 20=1 1007=" + std::to_string(purge)) << (value ? value : "none");
  }
}

TEST_F(PCFTranslation, ForceFollowsTheDefaultTransmissionQueueInAChange) {
  CMAttributeSet set;
  Add(set, 2025, {"XQ"});
  Add(set, 2006, {"DLQ"});
  Add(set, 15, {"9"});  // not in the queue manager's list
  // Parameters follow the resource type's attribute list, not the order of insertion: 2025 was
  // added first but comes after 2006. The extra 1005=1 is written straight after 2025, and only
  // for update type 2.
  EXPECT_EQ(command(0, 2, set), "cmd=1 2006='DLQ' 2025='XQ' 1005=1");
  EXPECT_EQ(command(0, 1, set), "cmd=0 2006='DLQ' 2025='XQ'");
}

TEST_F(PCFTranslation, ListenerTransportAndNamesNotRepeated) {
  CMAttributeSet set;
  Add(set, 1501, {"1"});
  Add(set, 1522, {"1414"});
  // The transport 1501 is written once, right after the name, and the list loop then skips it. A
  // given 1 replaces the default 2.
  EXPECT_EQ(command(22, 1, set, "L1"), "cmd=95 3554='L1' 1501=1 1522=1414");
  // On delete the transport is not written at all, though the set holds it, while other listed
  // attributes such as 1522 still are.
  EXPECT_EQ(command(22, 3, set, "L1"), "cmd=96 3554='L1' 1522=1414");
  CMAttributeSet auth;
  Add(auth, 2045, {"OTHER"});
  Add(auth, 66, {"1"});
  // The name argument wins over a 2045 in the set: the list loop skips that identifier, so "OTHER"
  // never reaches the message.
  EXPECT_EQ(command(20, 1, auth, "A1"), "cmd=81 2045='A1' 66=1");
}

TEST_F(PCFTranslation, WritersInPCFMode) {
  // Some identifiers change on the way out: 4094 is written as 2009 and 4093 as the string list
  // 2020. Apostrophes are not doubled here, unlike in command text. In the 1576 rows the fifth
  // word, ZLIBHIGH, does not appear in the result, and an empty element counts as 0, so ",R" gives
  // [0,1].
  struct Case {
    int id;
    std::initializer_list<const char*> values;
    const char* parameters;
  } cases[] = {
      {15, {"5000"}, "15=5000"},
      {15, {}, ""},
      {4, {"3"}, ""},                   // no word: no parameter
      {4, {"2"}, "4=2"},
      {1568, {"1"}, "1568=1"},
      {1568, {"5"}, "1568=0"},
      {1527, {"3"}, ""},                // no rule
      {8, {"1"}, "8=1"},
      {1523, {"1011"}, "1523=1011"},
      {2013, {"it's"}, "2013='it's'"},
      {4094, {"list"}, "2009='list'"},
      {2019, {"", ""}, "2019=''"},
      {2030, {"N1", "N2"}, "2030='N1' 2030='N2'"},
      {4093, {"A,BB,,C"}, "2020=['A','BB','','C']"},
      {4093, {""}, "2020=['']"},
      {1576, {"RLE,ZLIBFAST"}, "1576=[1,2]"},
      {1576, {"NONE,SYSTEM,RLE,ZLIBFAST,ZLIBHIGH"}, "1576=[0,8,1,2]"},
      {1576, {" RLE,BOGUS"}, "1576=[]"},
      {1576, {",R"}, "1576=[0,1]"},
      {1, {"6"}, "1=6"},
      {1, {"70000"}, "1=70000"},
      {1, {"x"}, ""},
      {39, {"0"}, "39=0"},
      {2824, {"1"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parameter(c.id, c.values), c.parameters) << c.id;
  }
}

class PCFResponses : public PCFTranslation {
 protected:
  CMAttributeSet read(PCFMessage& message) {
    CMAttributeSet set;
    EXPECT_EQ(translator_.PCFToCMAttributeSet(CMResourceType(0, 5), set, &message), 1);
    return set;
  }
};

// Tracing {0, 2, -1, -1}: the text grows to "NONE,ZLIBFAST,", then -1 ends the list and removes
// the last comma. A value without a word leaves an empty element, so {5, 1} gives ",RLE" and {1,
// 3} gives "RLE,".
TEST_F(PCFResponses, IntegerListsBecomeCompressionWords) {
  struct Case {
    std::vector<VXLONG> values;
    const char* text;
  } cases[] = {{{0, 2, -1, -1}, "NONE,ZLIBFAST"}, {{-1, -1, -1}, ""},       {{5, 1}, ",RLE"},
               {{8, 4, 0x0FFFFFFF}, "SYSTEM,ZLIBHIGH,ANY"}, {{}, ""}, {{1, 3}, "RLE,"}};
  for (const Case& c : cases) {
    PCFMessage message(64, kPCFMaximumSize);
    message.NewParameterList(1576, static_cast<VXLONG>(c.values.size()), c.values.data());
    CMAttributeSet set = read(message);
    EXPECT_EQ(ValueOf(set, 1576), c.text) << c.text;
  }
}

TEST_F(PCFResponses, StringsAndStringListsLoseTheirPadding) {
  PCFMessage message(64, kPCFMaximumSize);
  // Three slots of 8 bytes each, matching the count 3 and length 8 passed below; changing one
  // name's padding would shift the slots after it.
  const char names[] = "A       BB      CCC     ";
  message.NewParameterList(2020, 3, 8, reinterpret_cast<const unsigned char*>(names), 0);
  message.NewParameter(2016, "LOCAL.Q       ");
  message.NewParameter(15, 5000);
  message.NewParameter(2010, "NL1");
  CMAttributeSet set = read(message);
  // Reading maps parameter identifiers back to attribute identifiers: 2020 arrives as 4093, and
  // 2010 as 4095.
  EXPECT_EQ(ValueOf(set, 4093), "A,BB,CCC");
  EXPECT_EQ(ValueOf(set, 2016), "LOCAL.Q");
  EXPECT_EQ(ValueOf(set, 15), "5000");
  EXPECT_EQ(ValueOf(set, 4095), "NL1");
  EXPECT_EQ(set.entries(), 4u);
}

// A list whose strings take no bytes reads as an empty value at any count:
// read string by string, the largest count would never end.
TEST_F(PCFResponses, AStringListOfEmptyStringsIsEmptyAtAnyCount) {
  const struct Case {
    VXLONG count;
    const char* what;
  } cases[] = {{0x7fffffff, "the largest count"}, {100000, "100,000"}, {2, "two"}, {1, "one"}};
  for (const Case& c : cases) {
    PCFMessage message(64, kPCFMaximumSize);
    ASSERT_NE(message.NewParameterList(2020, c.count, 0, nullptr, 0), 0) << c.what;
    message.NewParameter(15, 9);
    CMAttributeSet set = read(message);
    EXPECT_EQ(ValueOf(set, 4093), "") << c.what;
    EXPECT_EQ(ValueOf(set, 15), "9") << c.what << ": the parameter after the list";
  }
}

TEST_F(PCFResponses, OtherStructuresReadAsZero) {
  PCFMessage message(64, kPCFMaximumSize);
  message.NewParameter(7001, 77);
  // Turn the integer into an empty byte string.
  uint8_t* first = message.Address() + 36;
  // The structure's first four bytes hold its type, and the four at offset 12 held the value 77.
  // Only these are overwritten, so the identifier 7001 and the structure's length stay and the
  // iterator still finds the next parameter. The reader's default branch then stores 0.
  const int32_t byteString = VXCFT_BYTE_STRING, empty = 0;
  std::memcpy(first, &byteString, 4);
  std::memcpy(first + 12, &empty, 4);
  message.NewParameter(15, 9);
  CMAttributeSet set = read(message);
  EXPECT_EQ(ValueOf(set, 7001), "0");
  EXPECT_EQ(ValueOf(set, 15), "9");
}

// A value that the writer of the identifier turns into a parameter and the
// reader gives back unchanged.
std::string roundTripValue(int id, int type) {
  // Strings carry their identifier, as in "S2016", so a value that lands under the wrong attribute
  // shows up in the comparison.
  switch (type) {
    case kVXFlag: return "1";
    case kVXInteger: return "7";
    case kVXString: return "S" + std::to_string(id);
    case kVXStringList: return "A,B";
    case kVXIntegerList: return "RLE,ZLIBFAST";
    case kVXEnumeration:
      // Takes the first candidate that has a word, since an enumeration value without one writes
      // no parameter and could not come back. If none has a word, the empty result makes the
      // caller's assertion fail and name the identifier.
      for (int v : {1, 0, 2, 3, 4, 5, 6, 7, 8, -1, -3}) {
        std::string scratch;
        const char* word = nullptr;
        if (EnumWordFor(id, v, scratch, word) && word != nullptr) return std::to_string(v);
      }
      return "";
    default:
      break;
  }
  switch (id) {  // identifiers of the special writer
    case 13: case 1510: case 3583: case 4079: case 96: case 1578: case 95: case 1577: return "3";
    case 39: case 1566: case 139: case 1601: case 1546: case 3839: return "1";
    case 1: return "6";
    default: return "T" + std::to_string(id);
  }
}

TEST_F(PCFResponses, EveryAttributeListRoundTripsThroughPCF) {
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 19, 20, 21, 22, 23}) {
    const VXAttributeList list = AttributeListForResourceType(type);
    CMAttributeSet set;
    std::vector<std::pair<int, std::string>> expected;
    for (int i = 0; i < list.count; ++i) {
      const int id = list.ids[i];
      if (id == 2824 || id == 2085 || id == 2045) continue;  // no writer; the name
      int row = -1;
      CMAttribute probe(static_cast<short>(id), 0);
      // An identifier without a row in the token table is treated as special, so its value comes
      // from the identifier switch in roundTripValue.
      const int rowType = FindRowByAttrValue(VXTSortedByAttrValue, iSizeOfTokensArray, probe, row)
                              ? VXTSortedByAttrValue[row].type
                              : kVXSpecial;
      const std::string value = roundTripValue(id, rowType);
      ASSERT_FALSE(value.empty()) << id;
      Add(set, id, {value.c_str()});
      expected.emplace_back(id, value);
    }
    PCFMessage message(64, kPCFMaximumSize);
    translator_.CMAttributeSetToPCF(CMResourceType(0, static_cast<short>(type)), "OBJ", 2, set, &message);
    CMAttributeSet back;
    translator_.PCFToCMAttributeSet(CMResourceType(0, static_cast<short>(type)), back, &message);
    // Only the expected identifiers are compared, not the number of entries: the command also
    // brings back parameters that the set never held, such as the queue name or the 1005 that
    // follows 2025.
    for (const auto& [id, value] : expected) EXPECT_EQ(ValueOf(back, id), value) << "type " << type << " id " << id;
  }
}

// The type is read as input and overwritten. For "QUEUE" with 4099, 4096 is taken off to give 3,
// and object type 15 then turns the result into 18. "CHANNEL" with type 5 stays at -1 because that
// case needs type 0. Keywords match by exact case, so "maxdepth" gives 0. Object type 64 starts
// the result at 0 instead of -1, which "NAMELIST" keeps.
TEST_F(PCFTranslation, NamesOfKeywordsAndTheTypesTheyDesignate) {
  struct Case {
    const char* name;
    int typeIn;
    int objectType;
    long id;
    int typeOut;
  } cases[] = {
      {"MAXDEPTH", 0, 4, 15, -1},  {"QUEUE", 0, 4, 2016, 1},     {"QUEUE", 4096 + 3, 15, 2016, 18},
      {"CHANNEL", 0, 12, 3501, 2}, {"CHANNEL", 5, 12, 3501, -1}, {"QMNAME", 0, 10, 2015, 0},
      {"CLUSTER", 0, 7, 2029, 17}, {"SERVICE", 0, 4, 2077, 23},  {"maxdepth", 0, 4, 0, -1},
      {"NAMELIST", 0, 64, 4095, 0},
  };
  for (const Case& c : cases) {
    int type = c.typeIn;
    EXPECT_EQ(translator_.getAttributeForName(c.name, &type, c.objectType), c.id) << c.name;
    EXPECT_EQ(type, c.typeOut) << c.name << " " << c.typeIn;
  }
  EXPECT_EQ(translator_.getAttributeForName("MAXDEPTH", nullptr, 0), 15);
}

TEST_F(PCFTranslation, ImportedAttributesBecomeStoredValues) {
  // A quoted description as long as the display's description field.
  const std::string fieldLong = std::string(62, 'x');
  const std::string fieldLongQuoted = "'" + fieldLong + "'";
  // For the flags 23, 8 and 24 the keyword is handed back only when the value is neither TRUE nor
  // FALSE, hence the empty keyword beside "true". Attributes that are neither enumerations nor
  // special, such as 15, and those whose application type is not 1, come back unchanged with no
  // keyword.
  struct Case {
    int id;
    const char* value;
    int applType;
    const char* result;   // first value of the result; "<empty>" for an attribute without values
    const char* keyword;  // keyword handed back
  } cases[] = {
      {23, "true", 1, "1", ""},          {8, "FALSE", 1, "0", ""},      {24, "maybe", 1, "<empty>", "TRIGGER"},
      {5, "YES", 1, "1", "DEFPSIST"},    {5, "SOMETIMES", 1, "<empty>", "DEFPSIST"},
      {15, "5000", 1, "5000", ""},       {5, "YES", 0, "YES", ""},      {39, "OFF", 1, "0", "EXPRYINT"},
      // The formed text is read as display text is: the value's first word.
      {5, "YES NO", 1, "1", "DEFPSIST"}, {13, "5 6", 1, "5", "MAXMSGL"},
      {13, "5", 1, "5", "MAXMSGL"},      {1577, "4", 1, "4", "CLWLRANK"},
      {1577, "12", 1, "0", "CLWLRANK"},
      // A value stays inside its own bracket: one that would end the bracket
      // early (and so give keywords of its own) is not read.
      {1577, "4) MAXDEPTH(9", 1, "<empty>", "CLWLRANK"},
      // A description is the fixed field as it stands, apostrophes included.
      {2014, "'a ) b'", 1, "'a ) b'", "DESCR"},     {2014, "'it''s'", 1, "'it''s'", "DESCR"},
      {2014, "a ( b", 1, "<empty>", "DESCR"},       {2014, "a ) b", 1, "<empty>", "DESCR"},
      {2014, "'a') MAXDEPTH(9) DESCR('b'", 1, "<empty>", "DESCR"},
      {2014, "x)SHARE(", 1, "<empty>", "DESCR"},    {2014, "'x')SHARE('", 1, "<empty>", "DESCR"},
      {2014, "'open", 1, "<empty>", "DESCR"},       {5, "'YES'", 1, "<empty>", "DEFPSIST"},
      {2014, fieldLongQuoted.c_str(), 1, fieldLongQuoted.c_str(), "DESCR"},
  };
  for (const Case& c : cases) {
    CMAttribute* in = MakeAttribute(c.id, {c.value}, c.applType);
    RWCString keyword;
    // Resource type 5 decides how the formed text is read, so the result may carry another
    // identifier than the input: 1577 becomes CLWLRANK(4), which is read as attribute 95 for a
    // local queue. The checks below therefore compare the value and the keyword, not the
    // identifier.
    CMAttribute out = translator_.translateImportedAttribute(*in, CMObjectType(4), CMResourceType(0, 5), &keyword);
    std::string first = "<empty>";
    // A refused value comes back as an attribute without values, so the count must be checked
    // before value 0 is fetched.
    if (out.getCount() > 0) {
      RWCString v;
      out.getValue(v, 0);
      first = v.data();
    }
    EXPECT_EQ(first, c.result) << c.id << " " << c.value;
    EXPECT_EQ(std::string(keyword.data()), c.keyword) << c.id << " " << c.value;
    delete in;
  }
}

}  // namespace
}  // namespace zgt
