#include "zgt/agent/vx_tokens.h"

#include <cstring>
#include <mutex>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZGTCVXTR";
}  // namespace

// Keyword, value type, attribute identifier; grouped by value type.
const VXToken VXTokens[iSizeOfTokensArray] = {
    {"CURRENT", 0, 1523},
    {"HARDENBO", 0, 8},
    {"NOHARDENBO", 0, 8},
    {"NOSHARE", 0, 23},
    {"NOTRIGGER", 0, 24},
    {"SAVED", 0, 1523},
    {"SHARE", 0, 23},
    {"TRIGGER", 0, 24},
    {"APPLTYPE", 1, 1},
    {"AUTOSTART", 1, 3839},
    {"CFSTRUCT", 1, 2039},
    {"CLWLPRTY", 1, 1578},
    {"CLWLRANK", 1, 1577},
    {"CONNAME", 1, 3506},
    {"CONTROL", 1, 1601},
    {"DESCR", 1, 2014},
    {"EXPRYINT", 1, 39},
    {"KAINT", 1, 1566},
    {"MAXMSGL", 1, 13},
    {"STGCLASS", 1, 3583},
    {"XMITQ", 1, 2024},
    {"ACCTCINT", 2, 135},
    {"ACTCHL", 2, 100},
    {"ADAPTER", 2, 1519},
    {"BACKLOG", 2, 1602},
    {"BATCHES", 2, 1537},
    {"BATCHHB", 2, 1567},
    {"BATCHINT", 2, 1564},
    {"BATCHSZ", 2, 1502},
    {"BOTHRESH", 2, 22},
    {"BUFSRCVD", 2, 1539},
    {"BUFSSENT", 2, 1538},
    {"BYTSRCVD", 2, 1536},
    {"BYTSSENT", 2, 1535},
    {"CCSID", 2, 2},
    {"CFLEVEL", 2, 70},
    {"CHIADAPS", 2, 101},
    {"CHIDISPS", 2, 105},
    {"CLWLLEN", 2, 58},
    {"CLWLMRUC", 2, 97},
    {"CLWLWGHT", 2, 1579},
    {"CMDLEVEL", 2, 31},
    {"COMMANDS", 2, 1520},
    {"CURMSGS", 2, 1531},
    {"CURSEQNO", 2, 1532},
    {"DEFPRTY", 2, 6},
    {"DISCINT", 2, 1503},
    {"EXECCTRL", 2, 3817},
    {"HBINT", 2, 1563},
    {"LOGPRIM", 2, 3822},
    {"LOGSEC", 2, 3821},
    {"LOGSIZE", 2, 3820},
    {"LONGRTS", 2, 1540},
    {"LONGRTY", 2, 1507},
    {"LONGTMR", 2, 1506},
    {"LSTRTMR", 2, 107},
    {"LSTSEQNO", 2, 1529},
    {"LU62CHL", 2, 108},
    {"MAXCHL", 2, 109},
    {"MAXDEPTH", 2, 15},
    {"MAXHANDS", 2, 11},
    {"MAXPRTY", 2, 14},
    {"MAXUMSGS", 2, 33},
    {"MRRTY", 2, 1544},
    {"MRTMR", 2, 1545},
    {"MSGS", 2, 1534},
    {"MYCOMPORT", 2, 3828},
    {"NETPRTY", 2, 1565},
    {"NTBNAMES", 2, 1513},
    {"OPORTMAX", 2, 140},
    {"OPORTMIN", 2, 110},
    {"PORT", 2, 1522},
    {"PSID", 2, 4077},
    {"QDEPTHHI", 2, 40},
    {"QDEPTHLO", 2, 41},
    {"QSVCINT", 2, 54},
    {"RCVTIME", 2, 111},
    {"RCVTMIN", 2, 113},
    {"RETINTVL", 2, 21},
    {"SEQWRAP", 2, 1509},
    {"SESSIONS", 2, 1518},
    {"SHORTRTS", 2, 1541},
    {"SHORTRTY", 2, 1505},
    {"SHORTTMR", 2, 1504},
    {"SOCKET", 2, 1521},
    {"SSLRKEYC", 2, 76},
    {"SSLTASKS", 2, 69},
    {"STATINT", 2, 131},
    {"SYNCPOINT", 2, 30},
    {"TCPCHL", 2, 114},
    {"TRAXTBL", 2, 118},
    {"TRIGDPTH", 2, 29},
    {"TRIGINT", 2, 25},
    {"TRIGMPRI", 2, 26},
    {"VXCAPLVL", 2, 2814},
    {"ADDR", 3, 3552},
    {"ALTDATE", 3, 2027},
    {"ALTTIME", 3, 2028},
    {"APPLICID", 3, 2001},
    {"ATCHQMGR", 3, 3327},
    {"AUTH", 3, 2813},
    {"AUTHINFO", 3, 2045},
    {"BOQNAME", 3, 2019},
    {"CHADEXIT", 3, 2026},
    {"CHANNEL", 3, 3501},
    {"CHINTQ", 3, 3824},
    {"CHSTADA", 3, 3529},
    {"CHSTATI", 3, 3528},
    {"CLUSCNQMGR", 3, 3278},
    {"CLUSCQMDSC", 3, 3277},
    {"CLUSDESC", 3, 3295},
    {"CLUSNL", 3, 2030},
    {"CLUSNMLNM", 3, 3290},
    {"CLUSNMPNM", 3, 3289},
    {"CLUSRCVNM", 3, 3292},
    {"CLUSRESMGR", 3, 3263},
    {"CLUSRGNM", 3, 3293},
    {"CLUSRVPNM", 3, 3291},
    {"CLUSSIGS", 3, 3811},
    {"CLUSTER", 3, 2029},
    {"CLWLDATA", 3, 2034},
    {"CLWLEXIT", 3, 2033},
    {"CMDINQ", 3, 2003},
    {"CURLUWID", 3, 3532},
    {"DEADQ", 3, 2006},
    {"DEFINIFILE", 3, 3818},
    {"DEFXMITQ", 3, 2025},
    {"DNSGROUP", 3, 2071},
    {"ENVRDATA", 3, 2007},
    {"EXTDESC", 3, 3781},
    {"HOMETERM", 3, 3813},
    {"IGNPREFX", 3, 2786},
    {"IGQUSER", 3, 2041},
    {"INITQ", 3, 2008},
    {"JOBNAME", 3, 3530},
    {"LDAPPWD", 3, 2048},
    {"LDAPUSER", 3, 2047},
    {"LISTENER", 3, 3554},
    {"LOCLADDR", 3, 3520},
    {"LOCLNAME", 3, 3521},
    {"LOGPATH", 3, 3819},
    {"LSTLUWID", 3, 3531},
    {"LSTMSGDA", 3, 3525},
    {"LSTMSGTI", 3, 3524},
    {"LU62ARM", 3, 2074},
    {"LUGROUP", 3, 2072},
    {"LUNAME", 3, 2073},
    {"MCANAME", 3, 3507},
    {"MCAUSER", 3, 3527},
    {"MGSYSPLAT", 3, 2815},
    {"MODENAME", 3, 3503},
    {"MRDATA", 3, 3535},
    {"MREXIT", 3, 3534},
    {"MSGDATA", 3, 3514},
    {"MSGEXIT", 3, 3509},
    {"MYCONNAME", 3, 3829},
    {"NAMELIST", 3, 4095},
    {"NSKPROC", 3, 3814},
    {"PASSTKTA", 3, 2086},
    {"PASSWORD", 3, 3518},
    {"PRINCIPLE", 3, 3785},
    {"PROCESS", 3, 2012},
    {"PROTOGRP", 3, 3826},
    {"QMNAME", 3, 2015},
    {"QSGDEADQ", 3, 3787},
    {"QSGNAME", 3, 3789},
    {"QUEUE", 3, 2016},
    {"RCVDATA", 3, 3516},
    {"RCVEXIT", 3, 3511},
    {"REMATCQMA", 3, 3834},
    {"REPLYQPRFX", 3, 3809},
    {"REPOS", 3, 2035},
    {"REPOSNL", 3, 2036},
    {"RNAME", 3, 2018},
    {"RQMNAME", 3, 2017},
    {"SCYDATA", 3, 3513},
    {"SCYEXIT", 3, 3508},
    {"SENDDATA", 3, 3515},
    {"SENDEXIT", 3, 3510},
    {"SERVICE", 3, 2077},
    {"SSLCIPH", 3, 3544},
    {"SSLCRLNL", 3, 2050},
    {"SSLCRYP", 3, 2051},
    {"SSLKEYR", 3, 2049},
    {"SSLPEER", 3, 3545},
    {"STARTARG", 3, 2080},
    {"STARTCMD", 3, 2079},
    {"STDERR", 3, 2084},
    {"STDOUT", 3, 2083},
    {"STOPARG", 3, 2082},
    {"STOPCMD", 3, 2081},
    {"TARGET", 3, 2002},
    {"TCPNAME", 3, 2075},
    {"TPNAME", 3, 3504},
    {"TRIGDATA", 3, 2023},
    {"TRIGMONQ", 3, 3790},
    {"USERDATA", 3, 2021},
    {"USERID", 3, 3517},
    {"VOLUME", 3, 3815},
    {"VXCBUILD", 3, 3782},
    {"VXSQSERV", 3, 3799},
    {"VXSSSERV", 3, 3812},
    {"VXSUXPN", 3, 3325},
    {"VXVCMVC", 3, 3783},
    {"VXVVERSION", 3, 3784},
    {"XCFGNAME", 3, 4076},
    {"XCFMNAME", 3, 4075},
    {"ACCTONO", 4, 136},
    {"ACCTQ", 4, 134},
    {"ACCTVXI", 4, 133},
    {"ACTIVREC", 4, 138},
    {"ADOPTCHK", 4, 102},
    {"ADOPTMCA", 4, 103},
    {"AUTCHINIT", 4, 3825},
    {"AUTHOREV", 4, 47},
    {"AUTHTYPE", 4, 66},
    {"AUTOCREATE", 4, 3836},
    {"AUTOLISTEN", 4, 3830},
    {"AUTTRIGMON", 4, 3791},
    {"BRIDGEEV", 4, 74},
    {"CHAD", 4, 55},
    {"CHADEV", 4, 56},
    {"CHLEV", 4, 73},
    {"CHLTYPE", 4, 1511},
    {"CLUSDFPROT", 4, 3294},
    {"CLUSDISP", 4, 3568},
    {"CLUSMGACN", 4, 3275},
    {"CLUSMGREP", 4, 3279},
    {"CLWLUSEQ", 4, 98},
    {"CMDEV", 4, 99},
    {"CONFGSEC", 4, 3807},
    {"CONFIGEV", 4, 51},
    {"CONNPROT", 4, 3827},
    {"CONVERT", 4, 1515},
    {"DEFBIND", 4, 61},
    {"DEFPSIST", 4, 5},
    {"DEFQMGR", 4, 3837},
    {"DEFSOPT", 4, 4},
    {"DEFTYPE", 4, 7},
    {"DISTL", 4, 34},
    {"DNSWLM", 4, 106},
    {"FORCEUSER", 4, 3786},
    {"GET", 4, 9},
    {"IGQ", 4, 64},
    {"IGQAUT", 4, 65},
    {"INDOUBT", 4, 1528},
    {"INDXTYPE", 4, 57},
    {"INHIBTEV", 4, 48},
    {"IPADDRV", 4, 93},
    {"LOCALEV", 4, 49},
    {"LOGGEREV", 4, 94},
    {"LOGTYPE", 4, 3823},
    {"MCASTAT", 4, 1542},
    {"MCATYPE", 4, 1517},
    {"MONACLS", 4, 124},
    {"MONCHL", 4, 122},
    {"MONQ", 4, 123},
    {"MSGDLVSQ", 4, 16},
    {"NLTYPE", 4, 72},
    {"NOPCF", 4, 3833},
    {"NPMCLASS", 4, 78},
    {"NPMSPEED", 4, 1562},
    {"PERFMEV", 4, 53},
    {"PLATFORM", 4, 32},
    {"PUT", 4, 10},
    {"PUTAUT", 4, 1508},
    {"QDPHIEV", 4, 43},
    {"QDPLOEV", 4, 44},
    {"QDPMAXEV", 4, 42},
    {"QIGQ", 4, 3788},
    {"QMGRHMCO", 4, 3810},
    {"QSGDISP", 4, 3570},
    {"QSVCIEV", 4, 46},
    {"RCVTTYPE", 4, 112},
    {"RECOVER", 4, 71},
    {"REMOTEEV", 4, 50},
    {"REMOTEQMGR", 4, 3835},
    {"ROUTEREC", 4, 137},
    {"SCHINIT", 4, 119},
    {"SCMDSERV", 4, 120},
    {"SCOPE", 4, 45},
    {"SERVTYPE", 4, 121},
    {"SQQMNAME", 4, 77},
    {"SSLCAUTH", 4, 1568},
    {"SSLEV", 4, 75},
    {"SSLFIPS", 4, 92},
    {"STATACLS", 4, 130},
    {"STATCHL", 4, 129},
    {"STATQ", 4, 128},
    {"STATUS", 4, 1527},
    {"STATVXI", 4, 127},
    {"STOPREQ", 4, 1543},
    {"STRSTPEV", 4, 52},
    {"SUPDYNQ", 4, 3808},
    {"TARGTYPE", 4, 193},
    {"TCPKEEP", 4, 115},
    {"TCPSTACK", 4, 116},
    {"TRAXSTR", 4, 117},
    {"TRIGTYPE", 4, 28},
    {"TRPTYPE", 4, 1501},
    {"TYPE", 4, 20},
    {"USAGE", 4, 12},
    {"VALCHXMTQ", 4, 2795},
    {"VALCLUSREP", 4, 2782},
    {"VALCQCONFL", 4, 2779},
    {"VALCQMCONN", 4, 2781},
    {"VALCQRESID", 4, 2780},
    {"VALDFDLQ", 4, 2797},
    {"VALDFXMTQ", 4, 2796},
    {"VALNMREF", 4, 2784},
    {"VALNVXNAM", 4, 2793},
    {"VALPRQREF", 4, 2792},
    {"VALQLXMTQ", 4, 2791},
    {"VALQRXMTQ", 4, 2788},
    {"VALRCVCH", 4, 2794},
    {"VALREPCLUS", 4, 2783},
    {"VALRESPRP", 4, 2799},
    {"VALRMTQ", 4, 2789},
    {"VALSTCLSS", 4, 2785},
    {"VALTARGQ", 4, 2790},
    {"VALTRIGPR", 4, 2787},
    {"VXDEFPRES", 4, 2798},
    {"VXSAURCV", 4, 3319},
    {"VXSAUSND", 4, 3320},
    {"VXSAUTH", 4, 3321},
    {"VXSCONAU", 4, 3318},
    {"VXSENCR", 4, 3324},
    {"VXSRECV", 4, 3322},
    {"VXSSEND", 4, 3323},
    {"NAMES", 5, 4093},
    {"COMPHDR", 6, 1575},
    {"COMPMSG", 6, 1576},
};

// Word, flag, value. The stored order decides which of two equal words a
// search by word finds.
const VXToken VXEnums[iSizeOfEnumsArray] = {
    {"0", 1, 0},
    {"ADD", 0, 1},
    {"RLX", 1, 6},
    {"ALIAS", 0, 3},
    {"ALL", 1, 1001},
    {"ALTIGQ", 0, 4},
    {"ALTMCA", 0, 4},
    {"ANY", 1, 1},
    {"AUTHINFO", 0, 4},
    {"AUTO", 0, -1},
    {"BINDING", 0, 1},
    {"CELL", 0, 2},
    {"TXR4", 0, 1},
    {"CIRCULAR", 0, 1},
    {"CLNTCONN", 0, 6},
    {"CLUSRCVR", 0, 8},
    {"CLUSSDR", 0, 9},
    {"CLUSTER", 0, 2},
    {"COMMAND", 0, 0},
    {"COPY", 0, 3},
    {"CORRELID", 0, 2},
    {"CRLLDAP", 0, 1},
    {"CTX", 0, 2},
    {"DEF", 1, 65535},
    {"DEPTH", 0, 3},
    {"DISABLED", 1, 0},
    {"DOS", 0, 5},
    {"ENABLED", 1, 0},
    {"EQUAL", 0, 2},
    {"EVERY", 0, 2},
    {"EXCEPTION", 0, 2},
    {"EXCL", 0, 4},
    {"FAST", 0, 2},
    {"FIFO", 0, 1},
    {"FIRST", 0, 1},
    {"GROUP", 1, 0},
    {"GROUPID", 0, 5},
    {"HIGH", 1, 0},
    {"HPUX", 1, 6},
    {"IGNORE", 0, 1},
    {"QDB", 0, 3},
    {"INHERITED", 0, 3},
    {"IPV4", 0, 0},
    {"IPV6", 0, 1},
    {"LINEAR", 0, 2},
    {"LINUXI", 1, 6},
    {"LINUXZ", 1, 6},
    {"LINUXP", 1, 6},
    {"LOCAL", 1, 1},
    {"LOW", 0, 17},
    {"LU62", 0, 1},
    {"MANUAL", 1, 2},
    {"MEDIUM", 0, 33},
    {"MODEL", 0, 2},
    {"MSG", 0, 2},
    {"MSGID", 0, 1},
    {"MSGTOKEN", 0, 4},
    {"MULTIPLE", 0, 1},
    {"MULTIPLY", 0, 0},
    {"TQV", 1, 2},
    {"NETADDR", 0, 4},
    {"NETBIOS", 0, 3},
    {"NO", 1, 0},
    {"NODISPLAY", 0, 3},
    {"NONE", 1, 0},
    {"NORMAL", 1, 0},
    {"QUILLAGENT", 0, 22},
    {"NOTFIXED", 0, 1},
    {"NSK", 1, 13},
    {"NT", 0, 11},
    {"OFF", 1, 0},
    {"OK", 0, 2},
    {"ON", 1, 1},
    {"ONLYIGQ", 0, 3},
    {"ONLYMCA", 0, 3},
    {"OPEN", 0, 0},
    {"OPTIONAL", 0, 1},
    {"QS7", 1, 4},
    {"PLV70", 1, 8},
    {"PAUSED", 0, 8},
    {"PERMDYN", 0, 2},
    {"PREDEFINED", 0, 1},
    {"PRESHARED", 0, 4},
    {"PRIORITY", 0, 0},
    {"PRIVATE", 0, 5},
    {"PROCESS", 0, 1},
    {"QALIAS", 0, 3},
    {"QLOCAL", 0, 1},
    {"QMGR", 1, 0},
    {"QMNAME", 0, 2},
    {"QMODEL", 0, 2},
    {"QREMOTE", 0, 6},
    {"QUEUE", 1, 1},
    {"RCVR", 0, 3},
    {"RECEIVER", 0, 3},
    {"REMOTE", 0, 6},
    {"REQUESTER", 0, 4},
    {"REQUESTING", 0, 7},
    {"REQUIRED", 0, 0},
    {"RETRYING", 0, 5},
    {"RLE", 0, 1},
    {"RQSTR", 0, 4},
    {"RUNNING", 0, 3},
    {"SDR", 0, 1},
    {"SENDER", 0, 1},
    {"SERVER", 1, 1},
    {"SHARED", 1, 0},
    {"SINGLE", 0, 0},
    {"SOLARIS", 1, 6},
    {"SPX", 0, 4},
    {"SRVRCONN", 0, 7},
    {"STARTING", 0, 2},
    {"STARTONLY", 0, 1},
    {"STARTONLY", 1, 1},
    {"STOPPED", 0, 6},
    {"STOPPING", 0, 4},
    {"SVR", 0, 2},
    {"SVRCONN", 0, 7},
    {"SYSTEM", 0, 8},
    {"TCP", 0, 2},
    {"TEMPDYN", 0, 3},
    {"THREAD", 0, 2},
    {"TOPIC", 0, 8},
    {"UDP", 0, 6},
    {"UNIX", 1, 6},
    {"USE", 0, 0},
    {"VMS", 1, 12},
    {"WIN95", 0, 996},
    {"WINDOWS", 1, 9},
    {"WINDOWSNT", 0, 11},
    {"XMITQ", 0, 1},
    {"YES", 1, 0},
    {"ZLIBFAST", 0, 2},
    {"ZLIBHIGH", 0, 4},
};

const int32_t VXQueueManager[89] = {
    47, 3836, 3839, 55, 56, 2026, 2006, 2025, 13, 2014, 2824, 48,
    49, 11, 33, 53, 50, 52, 25, 2035, 2036, 2033, 2034, 58,
    3789, 3788, 3787, 3834, 2, 51, 39, 2050, 2051, 2049, 69, 2071,
    2074, 2072, 2073, 2085, 134, 100, 102, 103, 74, 73, 101, 119,
    105, 117, 118, 97, 120, 99, 106, 107, 108, 109, 140, 110,
    111, 113, 112, 77, 75, 92, 76, 114, 115, 116, 64, 65,
    2041, 93, 94, 124, 122, 123, 136, 135, 133, 138, 137, 130,
    129, 131, 127, 128, 98,
};
const int32_t VXQueue[13] = {
    47, 2006, 2025, 2013, 48, 49, 11, 33, 53, 50, 52, 25,
    57,
};
const int32_t VXChannel[56] = {
    3506, 1501, 3505, 1564, 1502, 1515, 3502, 1503, 1563, 1507, 1506, 1510,
    3507, 1517, 3527, 3503, 3535, 3534, 1544, 1545, 3514, 3509, 1562, 3518,
    1508, 2015, 3516, 3511, 3513, 3508, 3515, 3510, 1509, 1505, 1504, 3504,
    3517, 2029, 2030, 1565, 1546, 3568, 3570, 1567, 1566, 3520, 1568, 3544,
    3545, 122, 1575, 1576, 1578, 129, 1577, 1579,
};
const int32_t VXProcess[6] = {
    2001, 1, 2011, 2007, 2021, 3570,
};
const int32_t VXName[4] = {
    3570, 4094, 4093, 72,
};
const int32_t VXQLocal[46] = {
    6, 5, 2013, 10, 2019, 22, 4, 34, 9, 57, 2008, 15,
    13, 16, 8, 23, 24, 78, 2012, 40, 41, 43, 44, 42,
    46, 54, 21, 45, 3583, 2023, 29, 26, 28, 12, 2029, 2030,
    61, 3568, 3569, 3570, 96, 123, 134, 128, 98, 95,
};
const int32_t VXQRemote[16] = {
    6, 5, 2013, 10, 2018, 2017, 45, 2024, 2029, 2030, 61, 3570,
    134, 123, 96, 95,
};
const int32_t VXQAlias[16] = {
    6, 5, 2013, 10, 9, 45, 2002, 2029, 2030, 61, 3570, 134,
    96, 123, 95, 193,
};
const int32_t VXQModel[40] = {
    6, 5, 2013, 10, 2019, 22, 4, 34, 9, 57, 2008, 15,
    13, 16, 8, 23, 24, 78, 2012, 40, 41, 43, 44, 42,
    46, 54, 21, 45, 3583, 2023, 29, 26, 28, 12, 7, 3569,
    3570, 134, 123, 128,
};
const int32_t VXStgClass[6] = {
    3570, 4078, 4077, 4076, 4075, 2086,
};
const int32_t VXAuthInfo[7] = {
    2045, 66, 2053, 2046, 2048, 2047, 3570,
};
const int32_t VXCFStruct[4] = {
    2039, 70, 2052, 71,
};
const int32_t VXListener[13] = {
    3555, 3552, 3521, 3504, 1519, 1602, 1501, 1520, 1601, 1513, 1522, 1518,
    1521,
};
const int32_t VXService[9] = {
    2078, 2079, 2080, 2081, 2082, 2083, 2084, 139, 121,
};

const AttributeTranslationRow AttributeTranslation[AttributeTranslationSize] = {
    {4095, 2010},  // namelist name
    {4094, 2009},  // namelist description
    {4093, 2020},  // namelist names
};

const VXToken* VXTSortedByToken = nullptr;
const VXToken* VXTSortedByAttrValue = nullptr;
const VXToken* VXESortedByToken = nullptr;
const VXToken* VXESortedByAttrValue = nullptr;
_VX_TOKEN_INDEX tokenIndex[kTokenIndexSize];
_VX_TOKEN_INDEX eTokenIndex[kTokenIndexSize];

namespace {

bool greaterBy(const VXToken& a, const VXToken& b, int kind) {
  if (kind == 1) return std::strcmp(a.keyword, b.keyword) > 0;
  return a.value > b.value;
}

// The copies live until the process ends.
const VXToken* sortedCopy(const VXToken* src, int count, int kind) {
  VXToken* rows = new VXToken[count];
  InitVXToken(rows, src, count, kind);
  return rows;
}

void buildTables() {
  VXTSortedByToken = sortedCopy(VXTokens, iSizeOfTokensArray, 1);
  InitTokenIndex(VXTSortedByToken, iSizeOfTokensArray, tokenIndex);
  VXTSortedByAttrValue = sortedCopy(VXTokens, iSizeOfTokensArray, 2);
  VXESortedByToken = sortedCopy(VXEnums, iSizeOfEnumsArray, 1);
  InitTokenIndex(VXESortedByToken, iSizeOfEnumsArray, eTokenIndex);
  VXESortedByAttrValue = sortedCopy(VXEnums, iSizeOfEnumsArray, 2);
}

}  // namespace

void BuildSharedTokenTables() {
  static std::once_flag built;
  std::call_once(built, buildTables);
}

void InitVXToken(VXToken* dest, const VXToken* src, int count, int kind) {
  ZGT_TRACE_FUNCTION(kUnit, "InitVXToken", ZDW_TRACE_MINOR);
  for (int i = 0; i < count; ++i) dest[i] = src[i];
  if (kind != 1 && kind != 2) return;
  // Exchange sort with a shrinking bound; equal rows are never swapped, so
  // the sort keeps the stored order among them.
  int bound = count - 1;
  while (bound > 0) {
    int lastSwap = 0;
    for (int i = 0; i < bound; ++i) {
      if (greaterBy(dest[i], dest[i + 1], kind)) {
        VXToken held = dest[i];
        dest[i] = dest[i + 1];
        dest[i + 1] = held;
        lastSwap = i;
      }
    }
    bound = lastSwap;
  }
}

void InitTokenIndex(const VXToken* rows, int count, _VX_TOKEN_INDEX* index) {
  ZGT_TRACE_FUNCTION(kUnit, "InitTokenIndex", ZDW_TRACE_MINOR);
  for (int b = 0; b < kTokenIndexSize; ++b) index[b] = {-1, -1};
  int previous = ' ';
  int lastBucket = -1;
  for (int j = 0; j < count; ++j) {
    int c = static_cast<unsigned char>(rows[j].keyword[0]);
    if (c == previous) continue;
    previous = c;
    int b = c - '0';
    if (b < 0 || b >= kTokenIndexSize) continue;  // outside the index: not indexed
    index[b].firstRow = j;
    for (int k = b - 1; k >= 0; --k) {
      if (index[k].firstRow != -1) {
        index[k].rowCount = j - index[k].firstRow;
        break;
      }
    }
    lastBucket = b;
  }
  if (lastBucket >= 0) index[lastBucket].rowCount = count - index[lastBucket].firstRow;
}

int hSearch(const VXToken* rows, int lo, int hi, long value) {
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (value < rows[mid].value) {
      hi = mid;
    } else if (value > rows[mid].value) {
      lo = mid + 1;
    } else {
      return mid;
    }
  }
  return lo == hi && rows[lo].value == value ? lo : -1;
}

int FindRowByAttrValue(const VXToken* rows, int count, const CMAttribute& attr, int& row) {
  if (rows == nullptr || count <= 0) return 0;
  int found = hSearch(rows, 0, count - 1, attr.getApplAttrKey());
  if (found < 0) return 0;
  row = found;
  return 1;
}

int FindRowByToken(const VXToken* rows, int /*count*/, const char* token, int& row, const _VX_TOKEN_INDEX* index) {
  ZGT_TRACE_FUNCTION(kUnit, "FindRowByToken", ZDW_TRACE_MINOR);
  if (token == nullptr || rows == nullptr) return 0;
  int c = static_cast<unsigned char>(token[0]);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("The currC is %c", c);
  if (c < '0' || c > 'z') return 0;
  const _VX_TOKEN_INDEX& bucket = index[c - '0'];
  if (bucket.firstRow == -1) return 0;
  for (int j = bucket.firstRow; j < bucket.firstRow + bucket.rowCount; ++j) {
    int order = std::strcmp(rows[j].keyword, token);
    if (order == 0) {
      row = j;
      return 1;
    }
    if (order > 0) return 0;
  }
  return 0;
}

VXAttributeList AttributeListForResourceType(int resourceType) {
  auto list = [](const int32_t* ids, int count) { return VXAttributeList{ids, count}; };
  switch (resourceType) {
    case 0: return list(VXQueueManager, 89);
    case 1: return list(VXQueue, 13);
    case 3: return list(VXProcess, 6);
    case 4: return list(VXName, 4);
    case 5: return list(VXQLocal, 46);
    case 6: return list(VXQRemote, 16);
    case 7: return list(VXQAlias, 16);
    case 8: return list(VXQModel, 40);
    case 14: return list(VXStgClass, 6);
    case 20: return list(VXAuthInfo, 7);
    case 21: return list(VXCFStruct, 4);
    case 22: return list(VXListener, 13);
    case 23: return list(VXService, 9);
    default:
      if (IsChannelResourceType(resourceType)) return list(VXChannel, 56);
      return list(nullptr, 0);
  }
}

bool IsChannelResourceType(int resourceType) {
  switch (resourceType) {
    case 2: case 9: case 10: case 11: case 12: case 13: case 15: case 16: case 19: return true;
    default: return false;
  }
}

long translateToPCFKey(const CMAttributeKey& key) {
  long number = key.getApplAttrKey();
  for (const AttributeTranslationRow& row : AttributeTranslation) {
    if (row.attributeKey == number) return row.pcfId;
  }
  return number;
}

CMAttributeKey translateToAttribute(long pcfId) {
  for (const AttributeTranslationRow& row : AttributeTranslation) {
    if (row.pcfId == pcfId) return CMAttributeKey(static_cast<short>(row.attributeKey), 1);
  }
  return CMAttributeKey(static_cast<short>(pcfId), 1);
}

}  // namespace zgt
