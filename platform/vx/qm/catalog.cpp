/*
 * Keeps the attributes of each kind of object and status as constant tables: the numeric id, the
 * keyword of the script language, the kind of value, the length and the default. A caller picks a
 * table by its Layout and searches it by id or by keyword, and turns words such as ENABLED into
 * the number an attribute stores. An id or keyword has a meaning only within its table, since the
 * same keyword can have different ids elsewhere. Attributes without a keyword can be found by id
 * only. The tables never change and live as long as the program, so the spans and pointers handed
 * out stay valid and need no lock.
 */
#include "vx/qm/catalog.h"

#include <cstring>
#include <utility>

namespace vx::qm {
namespace {

// Short forms that keep the tables readable. This one makes a single integer with its default; the
// length is not used for integers and stays 0. A null keyword hides the attribute from
// findKeyword.
constexpr AttrSpec I(VXLONG id, const char* keyword, VXLONG value = 0) {
  return {id, keyword, AttrKind::Int, 0, value, ""};
}
// A string with the length of its field. The default text is empty unless given, as it is for
// SSLKEYR.
constexpr AttrSpec S(VXLONG id, const char* keyword, uint16_t length, const char* text = "") {
  return {id, keyword, AttrKind::String, length, 0, text};
}
// A list of strings; the length is that of a string in the list, as for the 48 of each name in
// NAMES.
constexpr AttrSpec SL(VXLONG id, const char* keyword, uint16_t length) {
  return {id, keyword, AttrKind::StringList, length, 0, ""};
}
// A list of integers that takes one number as its default.
constexpr AttrSpec IL(VXLONG id, const char* keyword, VXLONG value) {
  return {id, keyword, AttrKind::IntList, 0, value, ""};
}

// Queue-manager attributes (inquire queue manager).
const AttrSpec kQMgr[] = {
    S(2015, "QMNAME", 48),      S(2014, "DESCR", 64),       I(2, "CCSID", 819),         I(31, "CMDLEVEL", 530),
    I(11, "MAXHANDS", 256),     I(13, "MAXMSGL", 4194304),  I(14, "MAXPRTY", 9),        I(32, "PLATFORM", 3),
    I(30, "SYNCPOINT", 1),      I(25, "TRIGINT", 999999999), I(33, "MAXUMSGS", 10000),  I(47, "AUTHOREV", 0),
    I(48, "INHIBTEV", 0),       I(49, "LOCALEV", 0),        I(53, "PERFMEV", 0),        I(50, "REMOTEEV", 0),
    I(52, "STRSTPEV", 1),       I(51, "CONFIGEV", 0),       I(55, "CHAD", 0),           I(56, "CHADEV", 0),
    S(2026, "CHADEXIT", 128),   I(34, "DISTL", 1),          S(2027, "ALTDATE", 12),     S(2028, "ALTTIME", 8),
    S(2004, nullptr, 12),       S(2005, nullptr, 8),        S(2033, "CLWLEXIT", 128),   S(2034, "CLWLDATA", 32),
    I(58, "CLWLLEN", 100),      S(2032, nullptr, 48),       S(2035, "REPOS", 48),       S(2036, "REPOSNL", 48),
    S(2050, "SSLCRLNL", 48),    S(2049, "SSLKEYR", 256, "/var/vxm/qmgrs/key"), S(2051, "SSLCRYP", 256),
    I(136, "ACCTCONO", 0),      I(135, "ACCTINT", 1800),    I(133, "ACCTVXI", 0),       I(134, "ACCTQ", 0),
    I(138, "ACTIVREC", 1),      I(73, "CHLEV", 0),          I(97, "CLWLMRUC", 999999999), I(98, "CLWLUSEQ", 0),
    I(93, "IPADDRV", 0),        I(94, "LOGGEREV", 0),       I(124, "MONACLS", -3),      I(122, "MONCHL", 0),
    I(123, "MONQ", 0),          I(137, "ROUTEREC", 1),      I(119, "SCHINIT", 1),       I(120, "SCMDSERV", 1),
    I(75, "SSLEV", 0),          I(92, "SSLFIPS", 0),        I(76, "SSLRKEYC", 0),       I(130, "STATACLS", -3),
    I(129, "STATCHL", 0),       I(131, "STATINT", 1800),    I(127, "STATVXI", 0),       I(128, "STATQ", 0),
    I(39, "EXPRYINT", 0),       I(99, "CMDEV", 0),          I(100, "ACTCHL", 100),      I(109, "MAXCHL", 100),
    S(2025, "DEFXMITQ", 48),    S(2003, nullptr, 48),       S(2006, "DEADQ", 48),
};

// Attributes shared by the local, model, alias and remote queue tables; an entry added here
// appears in all four. ACCTQ defaults to -3, which is kAcctQMgr in accounting.h, so a queue
// follows the queue manager until it is set itself. The list ends without a comma, which the table
// that uses it has to add.
#define VX_QUEUE_COMMON                                                                                      \
  S(2016, "QUEUE", 48), S(2013, "DESCR", 64), I(20, nullptr, 1), I(5, "DEFPSIST", 0), I(6, "DEFPRTY", 0),    \
      I(10, "PUT", 0), S(2004, nullptr, 12), S(2005, nullptr, 8), S(2027, "ALTDATE", 12),                   \
      S(2028, "ALTTIME", 8), I(45, "SCOPE", 1), I(61, "DEFBIND", 1), S(2029, "CLUSTER", 48),                 \
      S(2030, "CLUSNL", 48), I(96, "CLWLPRTY", 0), I(95, "CLWLRANK", 0), I(134, "ACCTQ", -3),                \
      I(123, "MONQ", -3)

// What only queues that hold messages, and the models for them, have on top of the common part.
// GET is here and not in the common list, so a table that needs it without the rest must name it
// itself, as kQAlias does.
#define VX_QUEUE_LOCAL                                                                                           \
  I(9, "GET", 0), I(7, "DEFTYPE", 1), I(12, "USAGE", 0), I(13, "MAXMSGL", 4194304), I(15, "MAXDEPTH", 5000),      \
      I(4, "DEFSOPT", 2), I(16, "MSGDLVSQ", 0), I(21, "RETINTVL", 999999999), I(22, "BOTHRESH", 0),              \
      I(23, "SHARE", 1), I(24, "TRIGGER", 0), I(26, "TRIGMPRI", 0), I(28, "TRIGTYPE", 1), I(29, "TRIGDPTH", 1),   \
      I(40, "QDEPTHHI", 80), I(41, "QDEPTHLO", 20), I(42, "QDPMAXEV", 1), I(43, "QDPHIEV", 0),                    \
      I(44, "QDPLOEV", 0), I(46, "QSVCIEV", 0), I(54, "QSVCINT", 999999999), I(34, "DISTL", 0),                  \
      I(8, "HARDENBO", 0), I(78, "NPMCLASS", 0), I(128, "STATQ", -3), I(98, "CLWLUSEQ", -3),                     \
      S(2019, "BOQNAME", 48), S(2008, "INITQ", 48), S(2012, "PROCESS", 48), S(2023, "TRIGDATA", 64),             \
      I(57, "INDXTYPE", 0)

// Adds three values without a keyword: they can be looked up by id but not set by name.
// kQueueStatus lists the same ids as CURDEPTH, IPPROCS and OPPROCS, the state of a queue in use.
const AttrSpec kQLocal[] = {VX_QUEUE_COMMON, VX_QUEUE_LOCAL, I(3, nullptr, 0), I(17, nullptr, 0), I(18, nullptr, 0)};
// The same as a local queue but without the depth and the open counts.
const AttrSpec kQModel[] = {VX_QUEUE_COMMON, VX_QUEUE_LOCAL};
// An alias can inhibit gets and puts on its own and names its target, but has none of the storage
// attributes such as MAXDEPTH.
const AttrSpec kQAlias[] = {VX_QUEUE_COMMON, I(9, "GET", 0), S(2002, "TARGET", 48), I(193, "TARGTYPE", 1)};
// Has no GET, so findKeyword returns nullptr for that keyword with this layout.
const AttrSpec kQRemote[] = {VX_QUEUE_COMMON, S(2018, "RNAME", 48), S(2017, "RQMNAME", 48), S(2024, "XMITQ", 48)};
// A cluster queue carries cluster date, time and queue type where a local queue has
// creation date, time and definition type; nothing of it is set by name.
const AttrSpec kQCluster[] = {
    S(2016, "QUEUE", 48),   I(20, nullptr, 7),       S(2013, "DESCR", 64),    I(5, "DEFPSIST", 0),
    I(6, "DEFPRTY", 0),     I(10, "PUT", 0),         S(2029, "CLUSTER", 48),  S(2031, "CLUSQMGR", 48),
    I(59, "CLUSQT", 1),     S(2032, "QMID", 48),     S(2037, "CLUSDATE", 12), S(2038, "CLUSTIME", 8),
    S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8),   I(61, "DEFBIND", 1),     I(96, "CLWLPRTY", 0),
    I(95, "CLWLRANK", 0),
};

// One table for all channel types, so it also lists attributes that a given CHLTYPE does not use.
// The exits for messages, sending and receiving, and their data, are lists, while the security and
// message retry exits are single strings. CLWLPRTY and CLWLRANK have other ids here than on
// queues, 1578 and 1577 instead of 96 and 95. PASSWORD is one of the ids that isSecret knows.
const AttrSpec kChannel[] = {
    S(3501, "CHANNEL", 20),     I(1511, "CHLTYPE", 1),     I(1501, "TRPTYPE", 2),     S(3502, "DESCR", 64),
    S(3506, "CONNAME", 264),    S(3505, "XMITQ", 48),      I(1502, "BATCHSZ", 50),    I(1503, "DISCINT", 6000),
    I(1504, "SHORTTMR", 60),    I(1505, "SHORTRTY", 10),   I(1506, "LONGTMR", 1200),  I(1507, "LONGRTY", 999999999),
    I(1508, "PUTAUT", 1),       I(1509, "SEQWRAP", 999999999), I(1510, "MAXMSGL", 4194304), I(1515, "CONVERT", 0),
    I(1517, "MCATYPE", 1),      S(3507, "MCANAME", 20),    S(3527, "MCAUSER", 12),    S(3503, "MODENAME", 8),
    S(3504, "TPNAME", 64),      S(3517, "USERID", 12),     S(3518, "PASSWORD", 12),   S(3508, "SCYEXIT", 128),
    S(3513, "SCYDATA", 32),     SL(3509, "MSGEXIT", 128),  SL(3514, "MSGDATA", 32),   SL(3510, "SENDEXIT", 128),
    SL(3515, "SENDDATA", 32),   SL(3511, "RCVEXIT", 128),  SL(3516, "RCVDATA", 32),   S(3534, "MREXIT", 128),
    S(3535, "MRDATA", 32),      I(1544, "MRRTY", 10),      I(1545, "MRTMR", 1000),    S(2015, "QMNAME", 48),
    I(1564, "BATCHINT", 0),     I(1563, "HBINT", 300),     I(1562, "NPMSPEED", 2),    I(1565, "NETPRTY", 0),
    I(1567, "BATCHHB", 0),      S(3520, "LOCLADDR", 48),   I(1568, "SSLCAUTH", 1),    S(3544, "SSLCIPH", 32),
    S(3545, "SSLPEER", 256),    I(1566, "KAINT", -1),      S(2029, "CLUSTER", 48),    S(2030, "CLUSNL", 48),
    S(2027, "ALTDATE", 12),     S(2028, "ALTTIME", 8),     IL(1575, "COMPHDR", 0),    IL(1576, "COMPMSG", 0),
    I(122, "MONCHL", -3),       I(129, "STATCHL", -3),     I(1578, "CLWLPRTY", 0),    I(1577, "CLWLRANK", 0),
    I(1579, "CLWLWGHT", 50),
};

// A cluster's view of a queue manager: a channel's name and connection together with membership
// data. DEFTYPE is id 1084 here but 7 on a local queue. Ids 2032, 2037 and 2038 have no keyword
// here, although kQCluster names them QMID, CLUSDATE and CLUSTIME.
const AttrSpec kClusterQMgr[] = {
    S(3501, "CHANNEL", 20), I(1511, "CHLTYPE", 8), S(2029, "CLUSTER", 48), S(2031, "CLUSQMGR", 48),
    S(2032, nullptr, 48),   I(1085, "QMTYPE", 0),  I(1087, "SUSPEND", 0), I(1084, "DEFTYPE", 3),
    S(2037, nullptr, 12),   S(2038, nullptr, 8),   S(3506, "CONNAME", 264), I(1501, "TRPTYPE", 2),
    S(3502, "DESCR", 64),   I(1527, "STATUS", 3),
};

// Values of a running channel. Attributes that also belong to the definition, such as CHANNEL,
// CONNAME and HBINT, keep the ids they have in kChannel, so one id serves both replies. Defaults
// may still differ: MONCHL is 0 here and -3 in the definition. The measured times and rates at the
// end are lists of integers.
const AttrSpec kChannelStatus[] = {
    S(3501, "CHANNEL", 20),   I(1511, "CHLTYPE", 1),   S(3506, "CONNAME", 264), S(3505, "XMITQ", 48),
    I(1527, "STATUS", 0),     I(1523, "CURRENT", 1011), I(1528, "INDOUBT", 0),  S(3532, "CURLUWID", 16),
    I(1531, "CURMSGS", 0),    I(1532, "CURSEQNO", 0),  S(3531, "LSTLUWID", 16), I(1529, "LSTSEQNO", 0),
    I(1537, "BATCHES", 0),    I(1502, "BATCHSZ", 50),  I(1539, "BUFSRCVD", 0),  I(1538, "BUFSSENT", 0),
    I(1536, "BYTSRCVD", 0),   I(1535, "BYTSSENT", 0),  S(3529, "CHSTADA", 12),  S(3528, "CHSTATI", 8),
    S(3525, "LSTMSGDA", 12),  S(3524, "LSTMSGTI", 8),  I(1534, "MSGS", 0),      I(1540, "LONGRTS", 999999999),
    I(1541, "SHORTRTS", 10),  I(1542, "MCASTAT", 3),   I(1543, "STOPREQ", 0),   S(3527, "MCAUSER", 12),
    S(3530, "JOBNAME", 28),   I(1563, "HBINT", 300),   S(3520, "LOCLADDR", 48), I(122, "MONCHL", 0),
    I(1562, "NPMSPEED", 2),   S(2017, "RQMNAME", 48),  S(3548, "RAPPLTAG", 28), S(3550, "SSLCERTI", 256),
    S(3547, "SSLPEER", 256),  S(3558, nullptr, 12),    S(3559, nullptr, 8),     I(1610, "SSLRKEYS", 0),
    I(1609, "SUBSTATE", 0),   I(1608, "XQMSGSA", 0),   IL(1575, "COMPHDR", 0),  IL(1576, "COMPMSG", 0),
    IL(1611, "COMPRATE", 0),  IL(1612, "COMPTIME", 0), IL(1606, "EXITTIME", 0), IL(1605, "NETTIME", 0),
    IL(1607, "XBATCHSZ", 0),  IL(1604, "XQTIME", 0),
};

// State of a queue as a whole. Id 1103 has no keyword and tells the two kinds of queue status
// apart: 1105 here, 1104 in kHandleStatus.
const AttrSpec kQueueStatus[] = {
    S(2016, "QUEUE", 48),    I(1103, nullptr, 1105),  I(3, "CURDEPTH", 0),      I(17, "IPPROCS", 0),
    I(18, "OPPROCS", 0),     I(1027, "UNCOM", 0),     I(1227, "MSGAGE", 0),     IL(1226, "QTIME", 0),
    S(3128, "LPUTDATE", 12), S(3129, "LPUTTIME", 8),  S(3130, "LGETDATE", 12),  S(3131, "LGETTIME", 8),
    I(123, "MONQ", 0),       S(3073, "MEDIALOG", 24),
};

// State of one open handle of a queue: the application that holds it and how the queue was opened.
// The queue name has the same id 2016 as in the definition.
const AttrSpec kHandleStatus[] = {
    S(2016, "QUEUE", 48),    I(1103, nullptr, 1104), S(3058, "APPLTAG", 28),  I(1, "APPLTYPE", 6),
    I(1098, "INPUT", 0),     I(1099, "OUTPUT", 0),   I(1102, "BROWSE", 0),    I(1101, "INQUIRE", 0),
    I(1100, "SET", 0),       S(3025, "USERID", 12),  I(1024, "PID", 0),       I(1025, "TID", 1),
    S(3501, "CHANNEL", 20),  S(3506, "CONNAME", 264), I(1132, "URTYPE", 1),   I(1028, "HSTATE", 0),
};

// Id 19 has no keyword, so it cannot be set from a script, while NAMES can. The names are a list
// of queue-name-sized strings, 48 each.
const AttrSpec kNamelist[] = {
    S(2010, "NAMELIST", 48), S(2009, "DESCR", 64), I(19, nullptr, 0), SL(2020, "NAMES", 48),
    I(72, "NLTYPE", 0),      S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8),
};

// PROCESS has the same id 2012 as the attribute of that name on local queues, which refers to such
// a process.
const AttrSpec kProcess[] = {
    S(2012, "PROCESS", 48), S(2011, "DESCR", 64), S(2001, "APPLICID", 256), I(1, "APPLTYPE", 6),
    S(2007, "ENVRDATA", 128), S(2021, "USERDATA", 128), S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8),
};

// Shared by the definition and the status of a listener, so that the status repeats the
// definition's values under the same ids. As with the queue lists, the comma after it belongs to
// the table that uses it.
#define VX_LISTENER_COMMON                                                                                       \
  S(3554, "LISTENER", 48), S(3555, "DESCR", 64), I(1501, "TRPTYPE", 2), I(1522, "PORT", 0),                      \
      S(3552, "IPADDR", 48), I(1601, "CONTROL", 0), I(1602, "BACKLOG", 0), I(1519, "ADAPTER", 0),                \
      I(1520, "COMMANDS", 0), S(3521, "LOCLNAME", 64), I(1513, "NTBNAMES", 0), I(1518, "SESSIONS", 0),            \
      I(1521, "SOCKET", 0), S(3504, "TPNAME", 64)

// The definition adds when it was last altered.
const AttrSpec kListener[] = {VX_LISTENER_COMMON, S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8)};
// The status adds what exists only while the listener runs: its state, its process and the time it
// started. STATUS is id 1599 here, 1527 for channels and 1149 for the queue manager.
const AttrSpec kListenerStatus[] = {VX_LISTENER_COMMON, I(1599, "STATUS", 0), I(1024, "PID", 0),
                                    S(3556, "STARTDA", 12), S(3557, "STARTTI", 8)};

// Start and stop each have a command and a separate argument string. CONTROL is id 139 here but
// 1601 for listeners, so the keyword must be looked up with the right layout.
const AttrSpec kService[] = {
    S(2077, "SERVICE", 32), S(2078, "DESCR", 64), S(2079, "STARTCMD", 256), S(2080, "STARTARG", 256),
    S(2081, "STOPCMD", 256), S(2082, "STOPARG", 256), S(2083, "STDOUT", 256), S(2084, "STDERR", 256),
    I(139, "CONTROL", 0),    I(121, "SERVTYPE", 0), S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8),
};

// CONNAME is id 2053 here, not the 3506 of channels. LDAPPWD, id 2048, is a password and therefore
// listed in isSecret.
const AttrSpec kAuthInfo[] = {
    S(2045, "AUTHINFO", 48), S(2046, "DESCR", 64), I(66, "AUTHTYPE", 1), S(2053, "CONNAME", 264),
    S(2047, "LDAPUSER", 256), S(2048, "LDAPPWD", 32), S(2027, "ALTDATE", 12), S(2028, "ALTTIME", 8),
};

// One connection with its application and its unit of work. APPLTAG, USERID, PID, TID and URTYPE
// have the same ids as in kHandleStatus.
const AttrSpec kConnection[] = {
    S(3058, "APPLTAG", 28),  I(1, "APPLTYPE", 6),   S(3501, "CHANNEL", 20),  S(3506, "CONNAME", 264),
    I(1108, nullptr, 0),     I(1024, "PID", 0),     I(1025, "TID", 1),       S(3025, "USERID", 12),
    I(1128, "UOWSTATE", 0),  I(1132, "URTYPE", 1),  S(3060, "UOWSTDA", 12),  S(3061, "UOWSTTI", 8),
    S(3062, "UOWLOGDA", 12), S(3063, "UOWLOGTI", 8), S(3088, "ORIGNAME", 48), S(3064, "UOWLOG", 24),
};

// One object that a connection has open. The object can be of a type other than a queue, hence
// OBJNAME and OBJTYPE in place of QUEUE.
const AttrSpec kConnectionHandle[] = {
    S(3046, "OBJNAME", 48), I(1016, "OBJTYPE", 1), I(1022, "OPENOPTS", 0), I(1028, "HSTATE", 0),
};

// State of the running queue manager. Only QMNAME has an id in common with its definition; the
// others describe the process and its logs. LOGPATH is longer than the other strings because it
// holds a path.
const AttrSpec kQMgrStatus[] = {
    S(2015, "QMNAME", 48),    I(1149, "STATUS", 2),     I(1232, "CHINIT", 2),     I(1233, "CMDSERV", 2),
    I(1230, "CONNS", 0),      S(3175, "STARTDA", 12),   S(3176, "STARTTI", 8),    S(3071, "CURRLOG", 24),
    S(3074, "LOGPATH", 1024), S(3073, "MEDIALOG", 24),  S(3072, "RECLOG", 24),
};

// A word of the script language and the number it stands for. Several words may share a number,
// such as SDR and SENDER with 1, so a number cannot be turned back into one word without knowing
// the attribute.
struct Word {
  const char* word;
  VXLONG value;
};
// Words whose value is the same for every attribute.
const Word kWords[] = {
    {"ALIAS", 3},      {"ALL", 1001},    {"BINDING", 1},   {"CLNTCONN", 6},  {"CLUSRCVR", 8},   {"CLUSSDR", 9},
    {"EXCL", 4},       {"FIFO", 1},      {"LU62", 1},      {"MODEL", 2},     {"NETBIOS", 3},    {"PERMDYN", 2},
    {"PREDEFINED", 1}, {"PRIORITY", 0},  {"QALIAS", 3},    {"QLOCAL", 1},    {"QMODEL", 2},     {"QREMOTE", 6},
    {"RCVR", 3},       {"RECEIVER", 3},  {"REMOTE", 6},    {"REQUESTER", 4}, {"RQSTR", 4},      {"SDR", 1},
    {"SENDER", 1},     {"SPX", 4},       {"SRVRCONN", 7},  {"SVR", 2},       {"SVRCONN", 7},    {"TCP", 2},
    {"TEMPDYN", 3},    {"XMITQ", 1},     {"NORMAL", 0},    {"MSGID", 1},     {"CORRELID", 2},   {"FIRST", 1},
    {"EVERY", 2},      {"DEPTH", 3},     {"NOTFIXED", 1},  {"OPEN", 0},      {"FAST", 2},       {"RUNNING", 3},
    {"STOPPED", 6},    {"RETRYING", 5},  {"STARTING", 2},  {"STOPPING", 4},  {"PAUSED", 8},     {"INACTIVE", 0},
    {"UNIX", 6},       {"NONE", 0},      {"RLE", 1},       {"ZLIBFAST", 2},  {"ZLIBHIGH", 4},   {"ANY", 268435455},
    {"CRLLDAP", 1},    {"MANUAL", 0},    {"QMGR", 1},      {"STARTONLY", 2}, {"SERVER", 0},     {"COMMAND", 1},
    {"LOW", 17},       {"MEDIUM", 33},   {"HIGH", 65},     {"OFF", 0},       {"ON", 1},         {"YES", 1},
    {"NO", 0},         {"ENABLED", 1},   {"DISABLED", 0},  {"SHARED", 2},    {"CELL", 2},       {"QUEUE", 1},
    {"IPV4", 0},       {"IPV6", 1},      {"SYSTEM", 8},    {"EXCEPTION", 2}, {"DEF", 65535},
};

}  // namespace

// A new Layout needs its case here. The switch has no default, so a compiler can warn about a
// missing one; at run time such a value falls through to an empty span, and the find functions
// then return nullptr.
std::span<const AttrSpec> attributesOf(Layout layout) {
  switch (layout) {
    case Layout::QMgr: return kQMgr;
    case Layout::QLocal: return kQLocal;
    case Layout::QModel: return kQModel;
    case Layout::QAlias: return kQAlias;
    case Layout::QRemote: return kQRemote;
    case Layout::QCluster: return kQCluster;
    case Layout::Channel: return kChannel;
    case Layout::ClusterQMgr: return kClusterQMgr;
    case Layout::ChannelStatus: return kChannelStatus;
    case Layout::QueueStatus: return kQueueStatus;
    case Layout::HandleStatus: return kHandleStatus;
    case Layout::Namelist: return kNamelist;
    case Layout::Process: return kProcess;
    case Layout::Listener: return kListener;
    case Layout::ListenerStatus: return kListenerStatus;
    case Layout::Service: return kService;
    case Layout::AuthInfo: return kAuthInfo;
    case Layout::Connection: return kConnection;
    case Layout::ConnectionHandle: return kConnectionHandle;
    case Layout::QMgrStatus: return kQMgrStatus;
  }
  return {};
}

// Searches the table from the start and returns the entry itself, not a copy: the loop variable is
// a reference, so its address points into the constant table. nullptr means that this kind of
// object has no such attribute, even if another kind does.
const AttrSpec* findAttribute(Layout layout, VXLONG id) {
  for (const AttrSpec& a : attributesOf(layout))
    if (a.id == id) return &a;
  return nullptr;
}

// The comparison is exact, so the keyword must come in upper case. Entries without a keyword are
// skipped first, since comparing a std::string with a null pointer is undefined.
const AttrSpec* findKeyword(Layout layout, const std::string& keyword) {
  for (const AttrSpec& a : attributesOf(layout))
    if (a.keyword != nullptr && keyword == a.keyword) return &a;
  // Other names the script language accepts for an attribute.
  static const std::pair<const char*, const char*> kAliases[] = {{"ACCTCINT", "ACCTINT"}};
  // Aliases are tried only after the table, so a real keyword wins over an alias. ACCTCINT is
  // looked up again as ACCTINT and gives id 135 for the queue manager; with a layout that lacks
  // ACCTINT the second search ends in nullptr. The name an alias leads to must not be an alias
  // that leads back, or the search would not end.
  for (const auto& [alias, name] : kAliases)
    if (keyword == alias) return findKeyword(layout, name);
  return nullptr;
}

// Turns a word into the number that the given attribute stores. Words with a meaning of their own
// for an attribute come first, because the general table would give another number. On false the
// value is left as it was, which is also the answer for a plain number such as "5000".
bool enumerationValue(const std::string& word, VXLONG attribute, VXLONG& value) {
  // Get and put: ENABLED means allowed (0), DISABLED inhibited (1).
  if ((attribute == 9 || attribute == 10) && (word == "ENABLED" || word == "DISABLED")) {
    // GET is id 9 and PUT id 10. DISABLED for PUT gives 1, and ENABLED gives 0, the default in the
    // tables. For any other attribute kWords gives the reverse: ENABLED 1 and DISABLED 0.
    value = word == "DISABLED";
    return true;
  }
  // Default persistence and the like read YES/NO as 1/0; shareability SHARED as 1.
  if (attribute == 4 && (word == "SHARED" || word == "EXCL")) {
    // Id 4 is DEFSOPT, and 2, for SHARED, is also its default in VX_QUEUE_LOCAL.
    value = word == "SHARED" ? 2 : 4;
    return true;
  }
  // From here on the attribute plays no part: a known word is accepted for any of them, so a true
  // result does not show that the word suits the attribute.
  for (const Word& w : kWords)
    if (word == w.word) {
      value = w.value;
      return true;
    }
  return false;
}

// The two passwords in the tables: PASSWORD of a channel and LDAPPWD of authentication
// information. The ids are listed by hand, so a new password attribute must be added here as well
// as to its table.
bool isSecret(VXLONG id) { return id == 3518 || id == 2048; }

}  // namespace vx::qm
