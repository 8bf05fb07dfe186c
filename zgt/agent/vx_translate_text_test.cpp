/*
 * Pins the exact command text that CMVXTranslate writes for attribute sets, blanks and quotes
 * included, so a change in spacing counts as a change in behaviour. The fixture drives the
 * translator in two ways: one helper builds a whole statement from a resource type, an update
 * type, a name and a set, the other renders a single attribute. The last tests call the translator
 * and its helper functions directly. Expected strings sit mostly in local tables that a loop
 * walks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "zgt/agent/vx_translate.h"
#include "zgt/agent/testing/attribute_builders.h"

namespace zgt {
namespace {

using testing_support::Add;
using testing_support::MakeAttribute;

class StatementText : public ::testing::Test {
 protected:
  std::string statement(int type, long update, const CMAttributeSet& set, const char* name = "Q1") {
    return translator_.CMAttributeSetToText(CMResourceType(0, static_cast<short>(type)), name, update, set);
  }
  // The attribute from MakeAttribute is deleted here, after its text is held in a string of its
  // own. A non-zero bws picks the second output form: CLUSNL(N1 , N2) where 0 gives CLUSNL('N1' ,
  // 'N2').
  std::string attribute(int id, std::initializer_list<const char*> values, int bws = 0) {
    CMAttribute* attr = MakeAttribute(id, values);
    std::string text = translator_.CMAttributeToTextPCF(*attr, bws, nullptr);
    delete attr;
    return text;
  }
  CMVXTranslate translator_;
};

// Blanks differ from type to type and are compared as they stand: ALTER  PROCESS has two after the
// verb, ALTER NAMELIST has one there and two before the parenthesis.
TEST_F(StatementText, HeadsForEveryResourceTypeAndUpdateType) {
  struct Case {
    int type;
    const char* heads[3];  // for update types 1, 2 and 3
  } cases[] = {
      {0, {"", "ALTER QMGR ", ""}},
      {1, {"DEFINE ", "CREATE ", "DELETE "}},
      {3, {"DEFINE PROCESS ('Q1') ", "ALTER  PROCESS ('Q1') ", "DELETE PROCESS ('Q1') "}},
      {4, {"DEFINE NAMELIST ('Q1') ", "ALTER NAMELIST  ('Q1') ", "DELETE NAMELIST  ('Q1') "}},
      {5, {"DEFINE QLOCAL  ('Q1') ", "ALTER  QLOCAL  ('Q1') ", "DELETE QLOCAL  ('Q1') PURGE "}},
      {6, {"DEFINE QREMOTE  ('Q1') ", "ALTER  QREMOTE  ('Q1') ", "DELETE QREMOTE  ('Q1') "}},
      {7, {"DEFINE QALIAS  ('Q1') ", "ALTER  QALIAS  ('Q1') ", "DELETE QALIAS  ('Q1') "}},
      {8, {"DEFINE QMODEL  ('Q1') ", "ALTER  QMODEL  ('Q1') ", "DELETE QMODEL  ('Q1') "}},
      {14, {"DEFINE STGCLASS ('Q1') ", "ALTER STGCLASS  ('Q1') ", "DELETE STGCLASS  ('Q1') "}},
      {20, {"DEFINE AUTHINFO ('Q1') ", "ALTER AUTHINFO  ('Q1') ", "DELETE AUTHINFO  ('Q1') "}},
      {21, {"DEFINE CFSTRUCT ('Q1') ", "ALTER CFSTRUCT  ('Q1') ", "DELETE CFSTRUCT  ('Q1') "}},
      {22,
       {"DEFINE LISTENER ('Q1') TRPTYPE( TCP ) ", "ALTER LISTENER  ('Q1') TRPTYPE( TCP ) ",
        "DELETE LISTENER  ('Q1') TRPTYPE( TCP ) "}},
      {23, {"DEFINE SERVICE ('Q1') ", "ALTER SERVICE  ('Q1') ", "DELETE SERVICE  ('Q1') "}},
      {2, {"DEFINE CHANNEL ('Q1') CHLTYPE(UNKNOWN_TYPE) ", "ALTER CHANNEL ('Q1') CHLTYPE(UNKNOWN_TYPE) ",
           "DELETE CHANNEL ('Q1') "}},
      {9, {"DEFINE CHANNEL ('Q1') CHLTYPE(SDR) ", "ALTER CHANNEL ('Q1') CHLTYPE(SDR) ", "DELETE CHANNEL ('Q1') "}},
      {10, {"DEFINE CHANNEL ('Q1') CHLTYPE(SVR) ", "ALTER CHANNEL ('Q1') CHLTYPE(SVR) ", "DELETE CHANNEL ('Q1') "}},
      {11,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(RCVR) ", "ALTER CHANNEL ('Q1') CHLTYPE(RCVR) ", "DELETE CHANNEL ('Q1') "}},
      {12,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(RQSTR) ", "ALTER CHANNEL ('Q1') CHLTYPE(RQSTR) ", "DELETE CHANNEL ('Q1') "}},
      {13,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(SVRCONN) ", "ALTER CHANNEL ('Q1') CHLTYPE(SVRCONN) ",
        "DELETE CHANNEL ('Q1') "}},
      {15,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(CLUSSDR) ", "ALTER CHANNEL ('Q1') CHLTYPE(CLUSSDR) ",
        "DELETE CHANNEL ('Q1') "}},
      {16,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(CLUSRCVR) ", "ALTER CHANNEL ('Q1') CHLTYPE(CLUSRCVR) ",
        "DELETE CHANNEL ('Q1') "}},
      {19,
       {"DEFINE CHANNEL ('Q1') CHLTYPE(CLNTCONN) ", "ALTER CHANNEL ('Q1') CHLTYPE(CLNTCONN) ",
        "DELETE CHANNEL ('Q1') CHLTABLE(CLNTTBL) "}},
      {17, {"", "", ""}},
      {18, {"", "", ""}},
      {24, {"", "", ""}},
  };
  // With no attributes just the head is left, which shows what a head adds by itself, such as
  // PURGE on the delete of type 5 or TRPTYPE( TCP ) for type 22.
  CMAttributeSet empty;
  for (const Case& c : cases) {
    for (int update = 1; update <= 3; ++update) {
      EXPECT_EQ(statement(c.type, update, empty), c.heads[update - 1]) << "type " << c.type << " update " << update;
    }
  }
  // Another update type keeps the head without its verb.
  EXPECT_EQ(statement(5, 4, empty), "'Q1') ");
  EXPECT_EQ(statement(9, 0, empty), "'Q1') CHLTYPE(SDR) ");
}

// NOPURGE needs attribute 1007 to be present and to count as zero, as "0", "-0" and the empty
// value do. Text that is not a whole number, such as abc or 1x, counts as non-zero and gives
// PURGE, and so does a missing attribute.
TEST_F(StatementText, PurgeWordFollowsTheDeleteChoice) {
  struct Case {
    const char* value;  // null: no attribute
    const char* word;
  } cases[] = {{nullptr, "PURGE "}, {"0", "NOPURGE "}, {"1", "PURGE "}, {"abc", "PURGE "}, {"", "NOPURGE "},
               {"1x", "PURGE "},   {"-0", "NOPURGE "}};
  for (const Case& c : cases) {
    CMAttributeSet set;
    if (c.value != nullptr) Add(set, 1007, {c.value});
    EXPECT_EQ(statement(5, 3, set), std::string("DELETE QLOCAL  ('Q1') ") + c.word) << (c.value ? c.value : "none");
  }
}

// Attribute 1501 replaces the TCP that a listener head carries by default, 1 giving LU62. It must
// then be skipped among the attributes, or TRPTYPE would appear twice.
TEST_F(StatementText, ListenerTransportIsWrittenOnceInTheHead) {
  CMAttributeSet set;
  Add(set, 1501, {"1"});
  Add(set, 1522, {"1414"});
  EXPECT_EQ(statement(22, 1, set, "L1"), "DEFINE LISTENER ('L1') TRPTYPE( LU62 ) PORT( 1414 ) ");
}

// Of the two blanks before FORCE, one ends DEFXMITQ('XQ') and one is its own. For updates 1 and 3
// type 0 has an empty head, so the text begins with the attribute.
TEST_F(StatementText, DefaultTransmissionQueueForcesAnAlterOnly) {
  CMAttributeSet set;
  Add(set, 2025, {"XQ"});
  EXPECT_EQ(statement(0, 2, set), "ALTER QMGR DEFXMITQ('XQ')  FORCE ");
  EXPECT_EQ(statement(0, 1, set), "DEFXMITQ('XQ') ");
  EXPECT_EQ(statement(0, 3, set), "DEFXMITQ('XQ') ");
}

TEST_F(StatementText, DescriptionsNamesAndNullStrings) {
  CMAttributeSet set;
  Add(set, 2013, {"it's here"});
  EXPECT_EQ(statement(5, 1, set), "DEFINE QLOCAL  ('Q1') DESCR('it''s here') ");

  struct Case {
    const char* names;
    const char* text;
  } names[] = {{"A,B", "NAMES('A','B') "}, {"", "NAMES() "}, {"   ", "NAMES() "}, {"A", "NAMES('A') "}};
  // Attribute 4093 holds all names in one string, split at commas and quoted one by one. An empty
  // or blank value gives NAMES(), not a quoted blank.
  for (const Case& c : names) {
    CMAttributeSet list;
    Add(list, 4093, {c.names});
    EXPECT_EQ(statement(4, 1, list, "N1"), std::string("DEFINE NAMELIST ('N1') ") + c.text) << c.names;
  }

  // Three empty values shrink to one quoted blank, while an attribute with no values at all gives
  // the bare keyword, without parentheses or a closing blank.
  EXPECT_EQ(attribute(2019, {"", "", ""}), "BOQNAME(' ') ");
  EXPECT_EQ(attribute(2030, {"N1", "N2"}), "CLUSNL('N1' , 'N2') ");
  EXPECT_EQ(attribute(2030, {"N1", "N2"}, 1), "CLUSNL(N1 , N2) ");
  EXPECT_EQ(attribute(2019, {}), "BOQNAME");
}

// DESCR comes out before INITQ although 2008 was added first and has the lower number, so the
// order in the statement follows neither insertion nor identifier.
TEST_F(StatementText, ApostrophesInsideNamesAndValuesAreDoubled) {
  CMAttributeSet set;
  Add(set, 2008, {"IN'Q"});
  Add(set, 2013, {"'quoted'"});
  EXPECT_EQ(statement(5, 1, set, "O'Q"), "DEFINE QLOCAL  ('O''Q') DESCR('''quoted''') INITQ('IN''Q') ");
  CMAttributeSet names;
  Add(names, 4093, {"A'B,C"});
  EXPECT_EQ(statement(4, 2, names, "N'"), "ALTER NAMELIST  ('N''') NAMES('A''B','C') ");
  // A value that tries to close its literal stays inside it.
  CMAttributeSet hostile;
  Add(hostile, 2013, {"x') PURGE ('"});
  EXPECT_EQ(statement(5, 2, hostile), "ALTER  QLOCAL  ('Q1') DESCR('x'') PURGE (''') ");
}

// The blank before the closing parenthesis tells the two paths apart: a value read as a number
// gives ( 5000 ), one that cannot be read is copied as ( abc). Twenty digits still read as 7,
// because leading zeros do not count towards the 32-bit range.
TEST_F(StatementText, IntegersAndTheirFallbacks) {
  EXPECT_EQ(attribute(15, {"5000"}), "MAXDEPTH( 5000 ) ");
  EXPECT_EQ(attribute(15, {"abc"}), "MAXDEPTH( abc) ");
  // Past 32 bits it is no number: written as given, never wrapped nor held
  // at the end of the range (an update refuses it before it gets here).
  EXPECT_EQ(attribute(15, {"99999999999"}), "MAXDEPTH( 99999999999) ");
  // A number is read from the whole value.
  EXPECT_EQ(attribute(15, {"00000000000000000007"}), "MAXDEPTH( 7 ) ");
  EXPECT_EQ(attribute(15, {}), "MAXDEPTH");
  EXPECT_EQ(attribute(13, {"4194304"}), "MAXMSGL( 4194304 ) ");
  EXPECT_EQ(attribute(3583, {"SC1"}), "STGCLASS( SC1) ");
  EXPECT_EQ(attribute(96, {"3"}), "CLWLPRTY( 3 ) ");
  EXPECT_EQ(attribute(1577, {"4"}), "CLWLRANK( 4 ) ");
}

// A key with a rule but no word for the value leaves an empty place, as DEFSOPT(  ) does for 3.
// Keys 39 and 1566 write an unlisted number in decimal. Key 1 has edges of its own: 65535 gives
// DEF, 65536 and 999999999 come out as numbers, 1000000000 is DEF again, and text that is no
// number drops the attribute.
TEST_F(StatementText, EnumerationWordsOfEachGroup) {
  struct Case {
    int id;
    const char* value;
    const char* text;
  } cases[] = {
      {4, "2", "DEFSOPT( SHARED ) "},       {4, "3", "DEFSOPT(  ) "},
      {5, "1", "DEFPSIST( YES ) "},         {7, "4", "DEFTYPE( SHAREDYN ) "},
      {9, "1", "GET( DISABLED ) "},         {12, "1", "USAGE( XMITQ ) "},
      {16, "1", "MSGDLVSQ( FIFO ) "},       {20, "7", "TYPE( CLUSTER ) "},
      {28, "3", "TRIGTYPE( DEPTH ) "},      {32, "996", "PLATFORM( Win95 ) "},
      {32, "993", "PLATFORM( TANDEMOSS ) "}, {39, "0", "EXPRYINT( OFF ) "},
      {39, "30", "EXPRYINT( 30 ) "},        {43, "2", "QDPHIEV( EXCEPTION ) "},
      {45, "2", "SCOPE( CELL ) "},          {46, "2", "QSVCIEV( OK ) "},
      {55, "1", "CHAD( ENABLED ) "},        {57, "5", "INDXTYPE( GROUPID ) "},
      {61, "1", "DEFBIND( NOTFIXED ) "},    {65, "4", "IGQAUT( ALTIGQ ) "},
      {66, "77", "AUTHTYPE( CRLLDAP ) "},   {71, "1", "RECOVER( NO ) "},
      {72, "1001", "NLTYPE( ALL ) "},       {77, "1", "SQQMNAME( IGNORE ) "},
      {78, "10", "NPMCLASS( HIGH ) "},      {93, "1", "IPADDRV( IPV6 ) "},
      {98, "-3", "CLWLUSEQ( QMGR ) "},      {102, "4", "ADOPTCHK( NETADDR ) "},
      {103, "1", "ADOPTMCA( ALL ) "},       {112, "2", "RCVTTYPE( EQUAL ) "},
      {116, "1", "TCPSTACK( MULTIPLE ) "},  {119, "2", "SCHINIT( MANUAL ) "},
      {121, "1", "SERVTYPE( SERVER ) "},    {123, "33", "MONQ( MEDIUM ) "},
      {134, "-1", "ACCTQ( NONE ) "},        {137, "2", "ROUTEREC( MSG ) "},
      {139, "1", "CONTROL( STARTONLY ) "},  {193, "8", "TARGTYPE( TOPIC ) "},
      {1501, "6", "TRPTYPE( UDP ) "},       {1508, "3", "PUTAUT( ONLYMCA ) "},
      {1511, "9", "CHLTYPE( CLUSSDR ) "},   {1517, "2", "MCATYPE( THREAD ) "},
      {1562, "2", "NPMSPEED( FAST ) "},     {1566, "-1", "KAINT( AUTO ) "},
      {1566, "300", "KAINT( 300 ) "},       {1568, "1", "SSLCAUTH( OPTIONAL ) "},
      {1568, "0", "SSLCAUTH( REQUIRED ) "}, {2790, "3", "VALTARGQ( INHERITED ) "},
      {3836, "2", "AUTOCREATE( NO ) "},     {3839, "1", "AUTOSTART( YES ) "},
      {1546, "0", "AUTOSTART( DISABLED ) "}, {3321, "9", "VXSAUTH( UNKNOWN ) "},
      {3568, "2", "CLUSDISP( GROUP ) "},    {3570, "6", "QSGDISP( ALL-INVALID ) "},
      {3788, "5", "QIGQ( DISABLED ) "},     {3823, "2", "LOGTYPE( LINEAR ) "},
      {3294, "3", "CLUSDFPROT( NETBIOS ) "}, {1, "6", "APPLTYPE( UNIX ) "},
      {1, "65535", "APPLTYPE( DEF ) "},     {1, "65536", "APPLTYPE( 65536 ) "},
      {1, "999999999", "APPLTYPE( 999999999 ) "}, {1, "1000000000", "APPLTYPE( DEF ) "},
      {1, "abc", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(attribute(c.id, {c.value}), c.text) << c.id << " = " << c.value;
}

// Key 1527 has no entry in the word table, so EnumWordFor returns false. That differs from a
// missing word: the keyword stands alone, with no parentheses, and an error is traced.
TEST_F(StatementText, EnumerationWithoutRuleGivesTheBareKeywordAndAnErrorTrace) {
  ASSERT_EQ(RAS1_Configure("*:0x80"), 0);
  agf::TraceCapture capture;
  EXPECT_EQ(attribute(1527, {"3"}), "STATUS");
  EXPECT_TRUE(capture.contains("VXTR Error - no case statement for 1527 value=3")) << capture.text();
}

// With bws 0 a cleared flag gets the prefix NO, with bws 1 the word FALSE after the plain keyword.
// The closing blank is uneven and compared as it is: HARDENBO TRUE has one, SHARE FALSE and
// TRIGGER TRUE have none.
TEST_F(StatementText, FlagsInBothForms) {
  struct Case {
    int id;
    const char* value;
    int bws;
    const char* text;
  } cases[] = {
      {8, "1", 0, " HARDENBO "},      {8, "0", 0, " NOHARDENBO "},   {8, "1", 1, " HARDENBO TRUE "},
      {8, "0", 1, " HARDENBO FALSE "}, {23, "1", 0, " SHARE "},       {23, "0", 1, " SHARE FALSE"},
      {24, "0", 0, " NOTRIGGER "},    {24, "1", 1, " TRIGGER TRUE"}, {1523, "1011", 0, " CURRENT "},
      {1523, "1012", 1, " SAVED "},
  };
  for (const Case& c : cases) EXPECT_EQ(attribute(c.id, {c.value}, c.bws), c.text) << c.id << " bws " << c.bws;
}

// A list attribute without values keeps its parentheses, COMPHDR (), where BOQNAME gives the bare
// keyword. CONNAME stays quoted with bws 1, although CLUSNL loses its quotes there.
TEST_F(StatementText, IntegerListsAndUnknownIdentifiers) {
  EXPECT_EQ(attribute(1576, {"RLE,ZLIBFAST"}), "COMPMSG (RLE,ZLIBFAST) ");
  EXPECT_EQ(attribute(1575, {}), "COMPHDR () ");
  EXPECT_EQ(attribute(2824, {"1"}), "");
  EXPECT_EQ(attribute(3508, {"a,b"}), "SCYEXIT('a','b') ");
  EXPECT_EQ(attribute(3506, {"host(1414)"}, 1), "CONNAME('host(1414)') ");
}

TEST_F(StatementText, KeywordAndValueOfOneAttribute) {
  struct Case {
    int id;
    const char* value;
    const char* keyword;
    const char* shown;
  } cases[] = {
      {15, "5000", "MAXDEPTH", "5000 "},      {8, "1", "HARDENBO", " TRUE "},   {2013, "a b", "DESCR", "a b"},
      {2013, "it's ''", "DESCR", "it's ''"},
      {2019, "BQ", "BOQNAME", "BQ"},          {5, "1", "DEFPSIST", "YES "},     {2824, "1", "", ""},
  };
  for (const Case& c : cases) {
    CMAttribute* attr = MakeAttribute(c.id, {c.value});
    // Starting both at x shows that the call sets them even for identifier 2824, where they become
    // empty and the result is still 1. Values are shown raw, with apostrophes left undoubled.
    const char* keyword = "x";
    const char* value = "x";
    EXPECT_EQ(translator_.CMAttributeToText(*attr, keyword, value), 1);
    EXPECT_STREQ(keyword, c.keyword) << c.id;
    EXPECT_STREQ(value, c.shown) << c.id;
    delete attr;
  }
}

TEST_F(StatementText, HelpersForListsAndBlanks) {
  RWCString out("x");
  // The result is appended after x, and the outer quotes are left to the caller. Two commas in a
  // row give '' for the empty item.
  translator_.ScanAddQuotesforCommas(out, "a,b,,c");
  EXPECT_EQ(std::string(out.data()), "xa','b','','c");

  // The last argument is an end position, not a length: 0 to 3 covers blank, tab, blank and stops
  // before a, while 1 to 1 is empty. An end past the text is allowed, as with 10, but ~0u as start
  // or end gives 0.
  EXPECT_EQ(AnyNonBlanks(" \t a", 0, 10), 1);
  EXPECT_EQ(AnyNonBlanks(" \t a", 0, 3), 0);
  EXPECT_EQ(AnyNonBlanks("abc", 1, 1), 0);
  EXPECT_EQ(AnyNonBlanks("abc", ~0u, 2), 0);
  EXPECT_EQ(AnyNonBlanks("abc", 0, ~0u), 0);

  struct Case {
    const char* text;
    const char* result;
    bool sameBlock;
  } cases[] = {{"a,b", "a,b", true},        {"a,", "a, ", false}, {"", " ", true},
               {",a,,b,", " ,a, ,b, ", false}, {",,", " , , ", false}};
  for (const Case& c : cases) {
    int size = static_cast<int>(std::strlen(c.text)) + 2;
    // Each empty item gets a blank, so ,a,,b, grows from 6 characters to 9. The function may hand
    // back another block, and the test then frees just that one, with the size the call stored.
    char* block = static_cast<char*>(CMMemoryManager::operator new(static_cast<size_t>(size)));
    std::strcpy(block, c.text);
    const int before = size;
    char* result = translator_.replaceNullsWithBlanks(block, size);
    EXPECT_STREQ(result, c.result) << c.text;
    EXPECT_EQ(result == block, c.sameBlock) << c.text;
    if (!c.sameBlock) {
      EXPECT_GE(size, before + 1) << c.text;
    }
    CMMemoryManager::operator delete(result, static_cast<size_t>(size));
  }
}

TEST_F(StatementText, QueueManagerCommentListing) {
  CMAttributeSet set;
  Add(set, 15, {"5000"});
  // Trailing blanks of the name are dropped, each line with text starts with an asterisk, and an
  // empty line closes the listing.
  const std::string text = translator_.CMQmgrSetToText("QM1   ", set);
  EXPECT_EQ(text, "*QMGR NAME:QM1\n*          MAXDEPTH( 5000 ) \n\n");
}

}  // namespace
}  // namespace zgt
