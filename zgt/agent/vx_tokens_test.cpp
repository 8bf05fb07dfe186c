#include "zgt/agent/vx_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "zgt/agent/vx_translate.h"

namespace zgt {
namespace {

// The keyword table as listed for people: value type, then "KEYWORD id, ...".
const std::pair<int, const char*> kListedKeywords[] = {
    {0,
     "CURRENT 1523, HARDENBO 8, NOHARDENBO 8, NOSHARE 23, NOTRIGGER 24, SAVED 1523, SHARE 23, "
     "TRIGGER 24"},
    {1,
     "APPLTYPE 1, AUTOSTART 3839, CFSTRUCT 2039, CLWLPRTY 1578, CLWLRANK 1577, CONNAME 3506, "
     "CONTROL 1601, DESCR 2014, EXPRYINT 39, KAINT 1566, MAXMSGL 13, STGCLASS 3583, XMITQ 2024"},
    {2,
     "ACCTCINT 135, ACTCHL 100, ADAPTER 1519, BACKLOG 1602, BATCHES 1537, BATCHHB 1567, "
     "BATCHINT 1564, BATCHSZ 1502, BOTHRESH 22, BUFSRCVD 1539, BUFSSENT 1538, BYTSRCVD 1536, "
     "BYTSSENT 1535, CCSID 2, CFLEVEL 70, CHIADAPS 101, CHIDISPS 105, CLWLLEN 58, CLWLMRUC 97, "
     "CLWLWGHT 1579, CMDLEVEL 31, COMMANDS 1520, CURMSGS 1531, CURSEQNO 1532, DEFPRTY 6, "
     "DISCINT 1503, EXECCTRL 3817, HBINT 1563, LOGPRIM 3822, LOGSEC 3821, LOGSIZE 3820, LONGRTS 1540, "
     "LONGRTY 1507, LONGTMR 1506, LSTRTMR 107, LSTSEQNO 1529, LU62CHL 108, MAXCHL 109, MAXDEPTH 15, "
     "MAXHANDS 11, MAXPRTY 14, MAXUMSGS 33, MRRTY 1544, MRTMR 1545, MSGS 1534, MYCOMPORT 3828, "
     "NETPRTY 1565, NTBNAMES 1513, OPORTMAX 140, OPORTMIN 110, PORT 1522, PSID 4077, QDEPTHHI 40, "
     "QDEPTHLO 41, QSVCINT 54, RCVTIME 111, RCVTMIN 113, RETINTVL 21, SEQWRAP 1509, SESSIONS 1518, "
     "SHORTRTS 1541, SHORTRTY 1505, SHORTTMR 1504, SOCKET 1521, SSLRKEYC 76, SSLTASKS 69, "
     "STATINT 131, SYNCPOINT 30, TCPCHL 114, TRAXTBL 118, TRIGDPTH 29, TRIGINT 25, TRIGMPRI 26, "
     "VXCAPLVL 2814"},
    {3,
     "ADDR 3552, ALTDATE 2027, ALTTIME 2028, APPLICID 2001, ATCHQMGR 3327, AUTH 2813, AUTHINFO 2045, "
     "BOQNAME 2019, CHADEXIT 2026, CHANNEL 3501, CHINTQ 3824, CHSTADA 3529, CHSTATI 3528, "
     "CLUSCNQMGR 3278, CLUSCQMDSC 3277, CLUSDESC 3295, CLUSNL 2030, CLUSNMLNM 3290, CLUSNMPNM 3289, "
     "CLUSRCVNM 3292, CLUSRESMGR 3263, CLUSRGNM 3293, CLUSRVPNM 3291, CLUSSIGS 3811, CLUSTER 2029, "
     "CLWLDATA 2034, CLWLEXIT 2033, CMDINQ 2003, CURLUWID 3532, DEADQ 2006, DEFINIFILE 3818, "
     "DEFXMITQ 2025, DNSGROUP 2071, ENVRDATA 2007, EXTDESC 3781, HOMETERM 3813, IGNPREFX 2786, "
     "IGQUSER 2041, INITQ 2008, JOBNAME 3530, LDAPPWD 2048, LDAPUSER 2047, LISTENER 3554, "
     "LOCLADDR 3520, LOCLNAME 3521, LOGPATH 3819, LSTLUWID 3531, LSTMSGDA 3525, LSTMSGTI 3524, "
     "LU62ARM 2074, LUGROUP 2072, LUNAME 2073, MCANAME 3507, MCAUSER 3527, MGSYSPLAT 2815, "
     "MODENAME 3503, MRDATA 3535, MREXIT 3534, MSGDATA 3514, MSGEXIT 3509, MYCONNAME 3829, "
     "NAMELIST 4095, NSKPROC 3814, PASSTKTA 2086, PASSWORD 3518, PRINCIPLE 3785, PROCESS 2012, "
     "PROTOGRP 3826, QMNAME 2015, QSGDEADQ 3787, QSGNAME 3789, QUEUE 2016, RCVDATA 3516, "
     "RCVEXIT 3511, REMATCQMA 3834, REPLYQPRFX 3809, REPOS 2035, REPOSNL 2036, RNAME 2018, "
     "RQMNAME 2017, SCYDATA 3513, SCYEXIT 3508, SENDDATA 3515, SENDEXIT 3510, SERVICE 2077, "
     "SSLCIPH 3544, SSLCRLNL 2050, SSLCRYP 2051, SSLKEYR 2049, SSLPEER 3545, STARTARG 2080, "
     "STARTCMD 2079, STDERR 2084, STDOUT 2083, STOPARG 2082, STOPCMD 2081, TARGET 2002, TCPNAME 2075, "
     "TPNAME 3504, TRIGDATA 2023, TRIGMONQ 3790, USERDATA 2021, USERID 3517, VOLUME 3815, "
     "VXCBUILD 3782, VXSQSERV 3799, VXSSSERV 3812, VXSUXPN 3325, VXVCMVC 3783, VXVVERSION 3784, "
     "XCFGNAME 4076, XCFMNAME 4075"},
    {4,
     "ACCTONO 136, ACCTQ 134, ACCTVXI 133, ACTIVREC 138, ADOPTCHK 102, ADOPTMCA 103, AUTCHINIT 3825, "
     "AUTHOREV 47, AUTHTYPE 66, AUTOCREATE 3836, AUTOLISTEN 3830, AUTTRIGMON 3791, BRIDGEEV 74, "
     "CHAD 55, CHADEV 56, CHLEV 73, CHLTYPE 1511, CLUSDFPROT 3294, CLUSDISP 3568, CLUSMGACN 3275, "
     "CLUSMGREP 3279, CLWLUSEQ 98, CMDEV 99, CONFGSEC 3807, CONFIGEV 51, CONNPROT 3827, CONVERT 1515, "
     "DEFBIND 61, DEFPSIST 5, DEFQMGR 3837, DEFSOPT 4, DEFTYPE 7, DISTL 34, DNSWLM 106, "
     "FORCEUSER 3786, GET 9, IGQ 64, IGQAUT 65, INDOUBT 1528, INDXTYPE 57, INHIBTEV 48, IPADDRV 93, "
     "LOCALEV 49, LOGGEREV 94, LOGTYPE 3823, MCASTAT 1542, MCATYPE 1517, MONACLS 124, MONCHL 122, "
     "MONQ 123, MSGDLVSQ 16, NLTYPE 72, NOPCF 3833, NPMCLASS 78, NPMSPEED 1562, PERFMEV 53, "
     "PLATFORM 32, PUT 10, PUTAUT 1508, QDPHIEV 43, QDPLOEV 44, QDPMAXEV 42, QIGQ 3788, "
     "QMGRHMCO 3810, QSGDISP 3570, QSVCIEV 46, RCVTTYPE 112, RECOVER 71, REMOTEEV 50, "
     "REMOTEQMGR 3835, ROUTEREC 137, SCHINIT 119, SCMDSERV 120, SCOPE 45, SERVTYPE 121, SQQMNAME 77, "
     "SSLCAUTH 1568, SSLEV 75, SSLFIPS 92, STATACLS 130, STATCHL 129, STATQ 128, STATUS 1527, "
     "STATVXI 127, STOPREQ 1543, STRSTPEV 52, SUPDYNQ 3808, TARGTYPE 193, TCPKEEP 115, TCPSTACK 116, "
     "TRAXSTR 117, TRIGTYPE 28, TRPTYPE 1501, TYPE 20, USAGE 12, VALCHXMTQ 2795, VALCLUSREP 2782, "
     "VALCQCONFL 2779, VALCQMCONN 2781, VALCQRESID 2780, VALDFDLQ 2797, VALDFXMTQ 2796, "
     "VALNMREF 2784, VALNVXNAM 2793, VALPRQREF 2792, VALQLXMTQ 2791, VALQRXMTQ 2788, VALRCVCH 2794, "
     "VALREPCLUS 2783, VALRESPRP 2799, VALRMTQ 2789, VALSTCLSS 2785, VALTARGQ 2790, VALTRIGPR 2787, "
     "VXDEFPRES 2798, VXSAURCV 3319, VXSAUSND 3320, VXSAUTH 3321, VXSCONAU 3318, VXSENCR 3324, "
     "VXSRECV 3322, VXSSEND 3323"},
    {5,
     "NAMES 4093"},
    {6,
     "COMPHDR 1575, COMPMSG 1576"},
};

const char* const kListedEnums =
    "0 1 0; ADD 0 1; RLX 1 6; ALIAS 0 3; ALL 1 1001; ALTIGQ 0 4; ALTMCA 0 4; ANY 1 1; AUTHINFO 0 4; "
    "AUTO 0 -1; BINDING 0 1; CELL 0 2; TXR4 0 1; CIRCULAR 0 1; CLNTCONN 0 6; CLUSRCVR 0 8; "
    "CLUSSDR 0 9; CLUSTER 0 2; COMMAND 0 0; COPY 0 3; CORRELID 0 2; CRLLDAP 0 1; CTX 0 2; "
    "DEF 1 65535; DEPTH 0 3; DISABLED 1 0; DOS 0 5; ENABLED 1 0; EQUAL 0 2; EVERY 0 2; "
    "EXCEPTION 0 2; EXCL 0 4; FAST 0 2; FIFO 0 1; FIRST 0 1; GROUP 1 0; GROUPID 0 5; HIGH 1 0; "
    "HPUX 1 6; IGNORE 0 1; QDB 0 3; INHERITED 0 3; IPV4 0 0; IPV6 0 1; LINEAR 0 2; LINUXI 1 6; "
    "LINUXZ 1 6; LINUXP 1 6; LOCAL 1 1; LOW 0 17; LU62 0 1; MANUAL 1 2; MEDIUM 0 33; MODEL 0 2; "
    "MSG 0 2; MSGID 0 1; MSGTOKEN 0 4; MULTIPLE 0 1; MULTIPLY 0 0; TQV 1 2; NETADDR 0 4; "
    "NETBIOS 0 3; NO 1 0; NODISPLAY 0 3; NONE 1 0; NORMAL 1 0; QUILLAGENT 0 22; NOTFIXED 0 1; "
    "NSK 1 13; NT 0 11; OFF 1 0; OK 0 2; ON 1 1; ONLYIGQ 0 3; ONLYMCA 0 3; OPEN 0 0; OPTIONAL 0 1; "
    "QS7 1 4; PLV70 1 8; PAUSED 0 8; PERMDYN 0 2; PREDEFINED 0 1; PRESHARED 0 4; PRIORITY 0 0; "
    "PRIVATE 0 5; PROCESS 0 1; QALIAS 0 3; QLOCAL 0 1; QMGR 1 0; QMNAME 0 2; QMODEL 0 2; "
    "QREMOTE 0 6; QUEUE 1 1; RCVR 0 3; RECEIVER 0 3; REMOTE 0 6; REQUESTER 0 4; REQUESTING 0 7; "
    "REQUIRED 0 0; RETRYING 0 5; RLE 0 1; RQSTR 0 4; RUNNING 0 3; SDR 0 1; SENDER 0 1; SERVER 1 1; "
    "SHARED 1 0; SINGLE 0 0; SOLARIS 1 6; SPX 0 4; SRVRCONN 0 7; STARTING 0 2; STARTONLY 0 1; "
    "STARTONLY 1 1; STOPPED 0 6; STOPPING 0 4; SVR 0 2; SVRCONN 0 7; SYSTEM 0 8; TCP 0 2; "
    "TEMPDYN 0 3; THREAD 0 2; TOPIC 0 8; UDP 0 6; UNIX 1 6; USE 0 0; VMS 1 12; WIN95 0 996; "
    "WINDOWS 1 9; WINDOWSNT 0 11; XMITQ 0 1; YES 1 0; ZLIBFAST 0 2; ZLIBHIGH 0 4";

std::vector<std::pair<std::string, int>> parsePairs(const char* text) {
  std::vector<std::pair<std::string, int>> pairs;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    std::stringstream fields(item);
    std::string keyword;
    int id = 0;
    fields >> keyword >> id;
    pairs.emplace_back(keyword, id);
  }
  return pairs;
}

TEST(VXTokens, HoldEveryListedKeywordWithItsTypeAndIdentifier) {
  std::multiset<std::tuple<std::string, int, int>> listed;
  std::map<int, int> perType;
  for (const auto& [type, text] : kListedKeywords) {
    for (const auto& [keyword, id] : parsePairs(text)) {
      listed.emplace(keyword, type, id);
      ++perType[type];
    }
  }
  EXPECT_EQ(perType, (std::map<int, int>{{0, 8}, {1, 13}, {2, 74}, {3, 112}, {4, 122}, {5, 1}, {6, 2}}));
  ASSERT_EQ(listed.size(), static_cast<size_t>(iSizeOfTokensArray));
  std::multiset<std::tuple<std::string, int, int>> stored;
  for (const VXToken& row : VXTokens) stored.emplace(row.keyword, row.type, row.value);
  EXPECT_EQ(stored, listed);
}

TEST(VXTokens, OnlyFlagKeywordsShareAnIdentifier) {
  std::map<int, int> uses;
  for (const VXToken& row : VXTokens) ++uses[row.value];
  for (const VXToken& row : VXTokens) {
    if (uses[row.value] > 1) {
      EXPECT_EQ(row.type, kVXFlag) << row.keyword;
    }
  }
}

TEST(VXEnums, HoldTheListedWordsInStoredOrder) {
  std::stringstream in(kListedEnums);
  std::string item;
  int i = 0;
  while (std::getline(in, item, ';')) {
    std::stringstream fields(item);
    std::string word;
    int flag = -1, value = 0;
    fields >> word >> flag >> value;
    ASSERT_LT(i, iSizeOfEnumsArray);
    EXPECT_STREQ(VXEnums[i].keyword, word.c_str()) << "row " << i;
    EXPECT_EQ(VXEnums[i].type, flag) << word;
    EXPECT_EQ(VXEnums[i].value, value) << word;
    ++i;
  }
  EXPECT_EQ(i, iSizeOfEnumsArray);
  EXPECT_STREQ(VXEnums[0].keyword, "0");
}

TEST(SharedTokenTables, AreSortedAndBuiltOnceForAllTranslators) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { CMVXTranslate first; });
  for (auto& t : threads) t.join();
  const VXToken* byToken = VXTSortedByToken;
  const VXToken* byValue = VXTSortedByAttrValue;
  const VXToken* enumsByToken = VXESortedByToken;
  const VXToken* enumsByValue = VXESortedByAttrValue;
  ASSERT_NE(byToken, nullptr);
  ASSERT_NE(enumsByValue, nullptr);
  _VX_TOKEN_INDEX before[kTokenIndexSize];
  std::memcpy(before, tokenIndex, sizeof before);
  {
    CMVXTranslate second;
  }
  EXPECT_EQ(VXTSortedByToken, byToken);
  EXPECT_EQ(VXTSortedByAttrValue, byValue);
  EXPECT_EQ(VXESortedByToken, enumsByToken);
  EXPECT_EQ(VXESortedByAttrValue, enumsByValue);
  EXPECT_EQ(std::memcmp(before, tokenIndex, sizeof before), 0);
  for (int i = 1; i < iSizeOfTokensArray; ++i) {
    EXPECT_LE(std::strcmp(byToken[i - 1].keyword, byToken[i].keyword), 0) << i;
    EXPECT_LE(byValue[i - 1].value, byValue[i].value) << i;
  }
  for (int i = 1; i < iSizeOfEnumsArray; ++i) {
    EXPECT_LE(std::strcmp(enumsByToken[i - 1].keyword, enumsByToken[i].keyword), 0) << i;
    EXPECT_LE(enumsByValue[i - 1].value, enumsByValue[i].value) << i;
  }
}

TEST(InitVXToken, KeepsTheStoredOrderOfEqualKeys) {
  const VXToken rows[] = {{"B", 0, 2}, {"A", 1, 2}, {"B", 2, 1}, {"A", 3, 1}, {"C", 4, 0}};
  VXToken sorted[5];
  InitVXToken(sorted, rows, 5, 1);
  const int byKeyword[] = {1, 3, 0, 2, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sorted[i].type, byKeyword[i]) << i;
  InitVXToken(sorted, rows, 5, 2);
  const int byValue[] = {4, 2, 3, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sorted[i].type, byValue[i]) << i;
  InitVXToken(sorted, rows, 5, 7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sorted[i].type, i) << i;
}

class Searches : public ::testing::Test {
 protected:
  CMVXTranslate translator_;
};

TEST_F(Searches, IndexBucketsFollowFirstCharacters) {
  EXPECT_EQ(tokenIndex['A' - '0'].firstRow, 0);
  EXPECT_GT(tokenIndex['A' - '0'].rowCount, 0);
  for (char c : {'Y'}) {
    EXPECT_EQ(tokenIndex[c - '0'].firstRow, -1) << c;
    EXPECT_EQ(tokenIndex[c - '0'].rowCount, -1) << c;
  }
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(tokenIndex[c - '0'].firstRow, -1) << c;
    EXPECT_EQ(eTokenIndex[c - '0'].rowCount, -1) << c;
  }
  EXPECT_EQ(eTokenIndex[0].firstRow, 0);  // "0"
  EXPECT_EQ(eTokenIndex[0].rowCount, 1);
  // Every row lies in exactly the bucket of its first character.
  int covered = 0;
  for (int b = 0; b < kTokenIndexSize; ++b) {
    if (tokenIndex[b].firstRow == -1) continue;
    for (int j = tokenIndex[b].firstRow; j < tokenIndex[b].firstRow + tokenIndex[b].rowCount; ++j) {
      EXPECT_EQ(VXTSortedByToken[j].keyword[0], '0' + b);
      ++covered;
    }
  }
  EXPECT_EQ(covered, iSizeOfTokensArray);
}

TEST_F(Searches, FindKeywordsExactly) {
  struct Case {
    const char* token;
    bool found;
  } cases[] = {{"MAXDEPTH", true}, {"maxdepth", false}, {"", false},        {" MAXDEPTH", false},
               {"~", false},       {"ZZZ", false},      {"MAXDEPT", false}, {"XCFMNAME", true},
               {"ACCTCINT", true}, {"YES", false}};
  for (const Case& c : cases) {
    int row = -1;
    EXPECT_EQ(FindRowByToken(VXTSortedByToken, iSizeOfTokensArray, c.token, row, tokenIndex), c.found ? 1 : 0)
        << c.token;
    if (c.found) {
      EXPECT_STREQ(VXTSortedByToken[row].keyword, c.token);
    }
  }
  int row = -1;
  EXPECT_EQ(FindRowByToken(VXTSortedByToken, iSizeOfTokensArray, nullptr, row, tokenIndex), 0);
}

TEST_F(Searches, FindTheFirstStoredOfTwoEqualWords) {
  int row = -1;
  ASSERT_EQ(FindRowByToken(VXESortedByToken, iSizeOfEnumsArray, "STARTONLY", row, eTokenIndex), 1);
  EXPECT_EQ(VXESortedByToken[row].type, 0);
  EXPECT_EQ(VXESortedByToken[row].value, 1);
}

TEST_F(Searches, FindIdentifiers) {
  int row = -1;
  ASSERT_EQ(FindRowByAttrValue(VXTSortedByAttrValue, iSizeOfTokensArray, CMAttribute(8, 0), row), 1);
  EXPECT_TRUE(std::strcmp(VXTSortedByAttrValue[row].keyword, "HARDENBO") == 0 ||
              std::strcmp(VXTSortedByAttrValue[row].keyword, "NOHARDENBO") == 0);
  ASSERT_EQ(FindRowByAttrValue(VXTSortedByAttrValue, iSizeOfTokensArray, CMAttribute(4093, 1), row), 1);
  EXPECT_STREQ(VXTSortedByAttrValue[row].keyword, "NAMES");
  EXPECT_EQ(VXTSortedByAttrValue[row].type, kVXStringList);
  EXPECT_EQ(FindRowByAttrValue(VXTSortedByAttrValue, iSizeOfTokensArray, CMAttribute(2013, 0), row), 0);
  for (const VXToken& t : VXTokens) {
    int found = hSearch(VXTSortedByAttrValue, 0, iSizeOfTokensArray - 1, t.value);
    ASSERT_GE(found, 0) << t.keyword;
    EXPECT_EQ(VXTSortedByAttrValue[found].value, t.value);
  }
  EXPECT_EQ(hSearch(VXTSortedByAttrValue, 0, iSizeOfTokensArray - 1, -5), -1);
  EXPECT_EQ(hSearch(VXTSortedByAttrValue, 0, iSizeOfTokensArray - 1, 99999), -1);
}

TEST(KeyMapping, TranslatesTheNamelistKeysOnly) {
  EXPECT_EQ(translateToPCFKey(CMAttributeKey(4094, 0)), 2009);
  EXPECT_EQ(translateToPCFKey(CMAttributeKey(4095, 1)), 2010);
  EXPECT_EQ(translateToPCFKey(CMAttributeKey(2009, 0)), 2009);
  EXPECT_EQ(translateToPCFKey(CMAttributeKey(15, 1)), 15);
  const CMAttributeKey names = translateToAttribute(2020);
  EXPECT_EQ(names.getApplAttrKey(), 4093);
  EXPECT_EQ(names.getAttrApplType(), 1);
  const CMAttributeKey depth = translateToAttribute(15);
  EXPECT_EQ(depth.getApplAttrKey(), 15);
  EXPECT_EQ(depth.getAttrApplType(), 1);
}

TEST(AttributeLists, HaveTheirSizesPerResourceType) {
  const std::pair<int, int> sizes[] = {{0, 89}, {1, 13}, {2, 56},  {3, 6},  {4, 4},  {5, 46},  {6, 16},
                                       {7, 16}, {8, 40}, {9, 56},  {14, 6}, {19, 56}, {20, 7}, {21, 4},
                                       {22, 13}, {23, 9}, {17, 0}, {18, 0}, {24, 0}, {-1, 0}};
  for (const auto& [type, count] : sizes) EXPECT_EQ(AttributeListForResourceType(type).count, count) << type;
}

}  // namespace
}  // namespace zgt
