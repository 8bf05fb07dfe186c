// The procedural interface of the middleware VX: records, constants and the calls
// VXCONN ... VXBACK. One header for both bindings: link vxserver (local socket to the
// queue-manager process) or vxclient (TCP on the loopback address); behaviour is the same.
//
// Records are the middleware's published layouts: every integer field is 32 bits in
// this machine's byte order, character fields are fixed length and never terminated.
#pragma once

#include <cstddef>
#include <cstdint>

// Defines the binary contract between a program and the queue manager: integer aliases, numeric
// constants, fixed-layout records and C-linkage calls that exchange them. A program connects to
// get a connection handle, opens an object with it to get an object handle, then gets, puts or
// inquires before closing and disconnecting. Requests and results travel in the same records,
// which callers fill and pass by pointer. Failures come back through two output integers, since
// the calls return nothing. The compile-time checks near the end pin record sizes and selected
// offsets, so an edit that shifts a checked field stops the build.
typedef int32_t VXLONG;
// Both handle types are the same 32-bit integer as VXLONG, so the compiler accepts an object
// handle where a connection handle belongs. Check argument order by eye.
typedef int32_t VXHCONN;
typedef int32_t VXHOBJ;
typedef uint8_t VXBYTE;

// ---- Lengths -------------------------------------------------------------------
enum : int {
  // The records below spell their array sizes as literals, so these constants and the fields must
  // be kept in step by hand. They count characters without a terminator: a 48-character name fills
  // its field completely, and a C string copy of it needs 49 bytes.
  VX_Q_NAME_LENGTH = 48,
  VX_Q_MGR_NAME_LENGTH = 48,
  VX_USER_ID_LENGTH = 12,
  VX_FORMAT_LENGTH = 8,
  VX_MSG_ID_LENGTH = 24,
  VX_CORREL_ID_LENGTH = 24,
  VX_GROUP_ID_LENGTH = 24,
  VX_ACCOUNTING_TOKEN_LENGTH = 32,
  VX_APPL_IDENTITY_DATA_LENGTH = 32,
  VX_PUT_APPL_NAME_LENGTH = 28,
  VX_PUT_DATE_LENGTH = 8,
  VX_PUT_TIME_LENGTH = 8,
  VX_APPL_ORIGIN_DATA_LENGTH = 4,
  VX_Q_DESC_LENGTH = 64,
  VX_Q_MGR_DESC_LENGTH = 64,
  VX_CREATION_DATE_LENGTH = 12,
  VX_CREATION_TIME_LENGTH = 8,
  VX_Q_MGR_IDENTIFIER_LENGTH = 48,
};

// ---- Encodings and character sets -----------------------------------------------
// Integer part of an encoding (its low four bits): 1 normal (most significant byte
// first), 2 reversed. "Native" is this machine's: little-endian, 546.
enum : VXLONG {
  // Mask before comparing: 546 & 15 is 2 (reversed) and 273 & 15 is 1 (normal). Comparing whole
  // encodings would treat two values with the same integer part as different.
  VXENC_INTEGER_MASK = 0x0000000F,
  VXENC_INTEGER_UNDEFINED = 0,
  VXENC_INTEGER_NORMAL = 1,
  VXENC_INTEGER_REVERSED = 2,
  VXENC_NORMAL = 273,    // big-endian integers, the original platform's native encoding
  VXENC_REVERSED = 546,  // little-endian integers
  VXENC_NATIVE = 546,
};
enum : VXLONG { VXCCSI_Q_MGR = 0, VXCCSI_DEFAULT = 819 };

// ---- Completion and reason codes -----------------------------------------------
enum : VXLONG { VXCC_OK = 0, VXCC_WARNING = 1, VXCC_FAILED = 2, VXCC_UNKNOWN = -1 };

// A reason goes with the completion code of the same call. The values are part of the external
// interface, so never renumber them. The enumeration has a fixed 32-bit type, so its constants
// compare directly with the reason output.
enum : VXLONG {
  VXRC_NONE = 0,
  VXRC_ALIAS_BASE_Q_TYPE_ERROR = 2001,
  VXRC_ALREADY_CONNECTED = 2002,
  VXRC_BACKED_OUT = 2003,
  VXRC_BUFFER_ERROR = 2004,
  VXRC_BUFFER_LENGTH_ERROR = 2005,
  VXRC_CHAR_ATTR_LENGTH_ERROR = 2006,
  VXRC_CHAR_ATTRS_TOO_SHORT = 2008,
  VXRC_CONNECTION_BROKEN = 2009,
  VXRC_DATA_LENGTH_ERROR = 2010,
  VXRC_DYNAMIC_Q_NAME_ERROR = 2011,
  VXRC_GET_INHIBITED = 2016,
  VXRC_HANDLE_NOT_AVAILABLE = 2017,
  VXRC_HCONN_ERROR = 2018,
  VXRC_HOBJ_ERROR = 2019,
  VXRC_INT_ATTR_COUNT_ERROR = 2021,
  VXRC_INT_ATTR_COUNT_TOO_SMALL = 2022,
  VXRC_INT_ATTRS_ARRAY_ERROR = 2023,
  VXRC_SYNCPOINT_LIMIT_REACHED = 2024,
  VXRC_MAX_CONNS_LIMIT_REACHED = 2025,
  VXRC_MD_ERROR = 2026,
  VXRC_MISSING_REPLY_TO_Q = 2027,
  VXRC_MSG_TOO_BIG_FOR_Q = 2030,
  VXRC_NO_MSG_AVAILABLE = 2033,
  VXRC_NO_MSG_UNDER_CURSOR = 2034,
  VXRC_NOT_AUTHORIZED = 2035,
  VXRC_NOT_OPEN_FOR_BROWSE = 2036,
  VXRC_NOT_OPEN_FOR_INPUT = 2037,
  VXRC_NOT_OPEN_FOR_INQUIRE = 2038,
  VXRC_NOT_OPEN_FOR_OUTPUT = 2039,
  VXRC_OBJECT_IN_USE = 2042,
  VXRC_OBJECT_TYPE_ERROR = 2043,
  VXRC_OD_ERROR = 2044,
  VXRC_OPTION_NOT_VALID_FOR_TYPE = 2045,
  VXRC_OPTIONS_ERROR = 2046,
  VXRC_PUT_INHIBITED = 2051,
  VXRC_Q_FULL = 2053,
  VXRC_Q_NOT_EMPTY = 2055,
  VXRC_Q_MGR_NAME_ERROR = 2058,
  VXRC_Q_MGR_NOT_AVAILABLE = 2059,
  VXRC_SELECTOR_COUNT_ERROR = 2065,
  VXRC_SELECTOR_LIMIT_EXCEEDED = 2066,
  VXRC_SELECTOR_ERROR = 2067,
  VXRC_SELECTOR_NOT_FOR_TYPE = 2068,
  VXRC_STORAGE_NOT_AVAILABLE = 2071,
  // Truncation has two separate reasons, one for the accepted case and one for the failed case. A
  // test for one does not catch the other.
  VXRC_TRUNCATED_MSG_ACCEPTED = 2079,
  VXRC_TRUNCATED_MSG_FAILED = 2080,
  VXRC_UNKNOWN_ALIAS_BASE_Q = 2082,
  VXRC_UNKNOWN_OBJECT_NAME = 2085,
  VXRC_UNKNOWN_OBJECT_Q_MGR = 2086,
  VXRC_UNKNOWN_REMOTE_Q_MGR = 2087,
  VXRC_XMIT_Q_TYPE_ERROR = 2091,
  VXRC_CONTEXT_HANDLE_ERROR = 2097,
  VXRC_CONTEXT_NOT_AVAILABLE = 2098,
  VXRC_OBJECT_ALREADY_EXISTS = 2100,
  VXRC_OBJECT_DAMAGED = 2101,
  VXRC_RESOURCE_PROBLEM = 2102,
  VXRC_FORMAT_ERROR = 2110,
  VXRC_SOURCE_CCSID_ERROR = 2111,
  VXRC_SOURCE_INTEGER_ENC_ERROR = 2112,
  VXRC_TARGET_CCSID_ERROR = 2115,
  VXRC_TARGET_INTEGER_ENC_ERROR = 2116,
  VXRC_NOT_CONVERTED = 2119,
  VXRC_Q_MGR_QUIESCING = 2161,
  VXRC_Q_MGR_STOPPING = 2162,
  VXRC_PMO_ERROR = 2173,
  VXRC_GMO_ERROR = 2186,
  VXRC_CALL_IN_PROGRESS = 2219,
  VXRC_INCOMPLETE_GROUP = 2241,
  VXRC_INCOMPLETE_MSG = 2242,
  // Listed out of numeric order, so look through the whole enumeration before adding a code or
  // assuming a value is free.
  VXRC_UNEXPECTED_ERROR = 2195,
};

// ---- Object types and open/close options ---------------------------------------
enum : VXLONG { VXOT_Q = 1, VXOT_Q_MGR = 5 };

// These are single bits to be combined with OR. The enumeration is unscoped, so the result is a
// plain integer that fits the options argument of VXOPEN. For example, input shared plus inquire
// plus fail-if-quiescing is 0x2 + 0x20 + 0x2000 = 0x2022.
enum : VXLONG {
  VXOO_INPUT_AS_Q_DEF = 0x00000001,
  VXOO_INPUT_SHARED = 0x00000002,
  VXOO_INPUT_EXCLUSIVE = 0x00000004,
  VXOO_BROWSE = 0x00000008,
  VXOO_OUTPUT = 0x00000010,
  VXOO_INQUIRE = 0x00000020,
  VXOO_SET = 0x00000040,
  VXOO_SAVE_ALL_CONTEXT = 0x00000080,
  // The four context bits, 0x100 to 0x800, have the same values as their put-option counterparts.
  // The get options use those positions for other purposes, so option sets must not be mixed, and
  // the compiler will not notice if they are.
  VXOO_PASS_IDENTITY_CONTEXT = 0x00000100,
  VXOO_PASS_ALL_CONTEXT = 0x00000200,
  VXOO_SET_IDENTITY_CONTEXT = 0x00000400,
  VXOO_SET_ALL_CONTEXT = 0x00000800,
  VXOO_ALTERNATE_USER_AUTHORITY = 0x00001000,
  VXOO_FAIL_IF_QUIESCING = 0x00002000,
};
// Passed to VXCLOSE, not VXOPEN. Value 1 would mean input-as-queue-default among the open options,
// so the two sets are not interchangeable.
enum : VXLONG { VXCO_NONE = 0, VXCO_DELETE = 1, VXCO_DELETE_PURGE = 2 };

// ---- Get-message options ----------------------------------------------------------
enum : VXLONG {
  VXGMO_NONE = 0,
  VXGMO_WAIT = 0x00000001,
  // Syncpoint, no-syncpoint and syncpoint-if-persistent are separate bits, so a caller can also
  // leave all of them clear. Setting one states the intent instead of leaning on a default.
  VXGMO_SYNCPOINT = 0x00000002,
  VXGMO_NO_SYNCPOINT = 0x00000004,
  VXGMO_BROWSE_FIRST = 0x00000010,
  VXGMO_BROWSE_NEXT = 0x00000020,
  VXGMO_ACCEPT_TRUNCATED_MSG = 0x00000040,
  VXGMO_MARK_SKIP_BACKOUT = 0x00000080,
  VXGMO_MSG_UNDER_CURSOR = 0x00000100,
  VXGMO_LOCK = 0x00000200,
  VXGMO_UNLOCK = 0x00000400,
  VXGMO_BROWSE_MSG_UNDER_CURSOR = 0x00000800,
  VXGMO_SYNCPOINT_IF_PERSISTENT = 0x00001000,
  VXGMO_FAIL_IF_QUIESCING = 0x00002000,
  VXGMO_CONVERT = 0x00004000,
  VXGMO_LOGICAL_ORDER = 0x00008000,
  VXGMO_COMPLETE_MSG = 0x00010000,
  VXGMO_ALL_MSGS_AVAILABLE = 0x00020000,
  VXGMO_ALL_SEGMENTS_AVAILABLE = 0x00040000,
};
// Wait intervals and message expiry share -1 for unlimited but differ in unit. Five seconds is
// 5000 in WaitInterval (milliseconds) and 50 in Expiry (tenths of a second).
enum : VXLONG { VXWI_UNLIMITED = -1 };
enum : VXLONG {
  VXMO_NONE = 0,
  // These bits go in MatchOptions of the get options, a field separate from Options. The values
  // overlap with option bits, so putting one in the wrong field silently asks for something else.
  VXMO_MATCH_MSG_ID = 1,
  VXMO_MATCH_CORREL_ID = 2,
  VXMO_MATCH_GROUP_ID = 4,
  VXMO_MATCH_MSG_SEQ_NUMBER = 8,
};

// ---- Put-message options ----------------------------------------------------------
enum : VXLONG {
  VXPMO_NONE = 0,
  VXPMO_SYNCPOINT = 0x00000002,
  VXPMO_NO_SYNCPOINT = 0x00000004,
  VXPMO_DEFAULT_CONTEXT = 0x00000020,
  VXPMO_NEW_MSG_ID = 0x00000040,
  VXPMO_NEW_CORREL_ID = 0x00000080,
  VXPMO_PASS_IDENTITY_CONTEXT = 0x00000100,
  VXPMO_PASS_ALL_CONTEXT = 0x00000200,
  VXPMO_SET_IDENTITY_CONTEXT = 0x00000400,
  VXPMO_SET_ALL_CONTEXT = 0x00000800,
  VXPMO_ALTERNATE_USER_AUTHORITY = 0x00001000,
  VXPMO_FAIL_IF_QUIESCING = 0x00002000,
  VXPMO_NO_CONTEXT = 0x00004000,
  VXPMO_LOGICAL_ORDER = 0x00008000,
};

// ---- Message descriptor values ----------------------------------------------------
enum : VXLONG {
  VXMT_REQUEST = 1,
  VXMT_REPLY = 2,
  VXMT_REPORT = 4,
  VXMT_DATAGRAM = 8,
};
enum : VXLONG { VXEI_UNLIMITED = -1 };
enum : VXLONG { VXPER_NOT_PERSISTENT = 0, VXPER_PERSISTENT = 1, VXPER_PERSISTENCE_AS_Q_DEF = 2 };
enum : VXLONG { VXPRI_PRIORITY_AS_Q_DEF = -1 };
enum : VXLONG { VXAT_NO_CONTEXT = 0, VXAT_UNIX = 6 };
enum : VXLONG {
  VXMF_NONE = 0,
  VXMF_SEGMENTATION_ALLOWED = 0x1,
  VXMF_MSG_IN_GROUP = 0x8,
  VXMF_LAST_MSG_IN_GROUP = 0x10,
  // The segment bits 0x2 and 0x4 sit between segmentation-allowed and the group bits, although
  // they are listed last. The whole range 0x1 to 0x10 is taken, so a new flag cannot reuse those
  // values.
  VXMF_SEGMENT = 0x2,
  VXMF_LAST_SEGMENT = 0x4,
};
enum : VXLONG { VXOL_UNDEFINED = -1 };
// The version tells how much of the descriptor counts: 324 bytes for 1, all 364 for 2. The default
// record is version 1, so a caller that uses the group, sequence, offset or flag fields must set
// version 2.
enum : VXLONG { VXMD_VERSION_1 = 1, VXMD_VERSION_2 = 2 };

// Format names (8 characters, blank padded).
#define VXFMT_NONE "        "
// Each literal is eight characters plus a terminator, nine bytes in all. Copy and compare exactly
// eight with memcpy and memcmp; strcpy into the Format field of a message descriptor would write
// its ninth byte into Priority.
#define VXFMT_ADMIN "VXADMIN "
#define VXFMT_EVENT "VXEVENT "
#define VXFMT_PCF "VXPCF   "
#define VXFMT_STRING "VXSTR   "
#define VXFMT_MD_EXTENSION "VXHMDE  "
#define VXFMT_XMIT_Q_HEADER "VXXMIT  "
#define VXFMT_DEAD_LETTER_HEADER "VXDEAD  "
#define VXFMT_DIST_HEADER "VXHDIST "
#define VXFMT_REF_MSG_HEADER "VXHREF  "
#define VXFMT_RF_HEADER_2 "VXHRF2  "

// ---- Inquiry selectors --------------------------------------------------------------
enum : VXLONG {
  VXIA_CODED_CHAR_SET_ID = 2,
  VXIA_CURRENT_Q_DEPTH = 3,
  VXIA_DEF_INPUT_OPEN_OPTION = 4,
  VXIA_DEF_PERSISTENCE = 5,
  VXIA_DEF_PRIORITY = 6,
  VXIA_DEFINITION_TYPE = 7,
  VXIA_INHIBIT_GET = 9,
  VXIA_INHIBIT_PUT = 10,
  VXIA_MAX_HANDLES = 11,
  VXIA_USAGE = 12,
  VXIA_MAX_MSG_LENGTH = 13,
  VXIA_MAX_PRIORITY = 14,
  VXIA_MAX_Q_DEPTH = 15,
  VXIA_MSG_DELIVERY_SEQUENCE = 16,
  VXIA_OPEN_INPUT_COUNT = 17,
  VXIA_OPEN_OUTPUT_COUNT = 18,
  VXIA_Q_TYPE = 20,
  VXIA_SHAREABILITY = 23,
  VXIA_SYNCPOINT = 30,
  VXIA_COMMAND_LEVEL = 31,
  VXIA_PLATFORM = 32,
  VXIA_MAX_UNCOMMITTED_MSGS = 33,
  VXIA_NPM_CLASS = 78,
  // Integer selectors fill 1 to 2000 and character selectors 2001 to 4000, with no gap or overlap,
  // so one comparison with VXIA_LAST sorts a valid selector into its kind. A new selector must
  // stay inside its own range.
  VXIA_FIRST = 1,
  VXIA_LAST = 2000,
  VXCA_BASE_Q_NAME = 2002,
  VXCA_COMMAND_INPUT_Q_NAME = 2003,
  VXCA_CREATION_DATE = 2004,
  VXCA_CREATION_TIME = 2005,
  VXCA_DEAD_LETTER_Q_NAME = 2006,
  VXCA_Q_DESC = 2013,
  VXCA_Q_MGR_DESC = 2014,
  VXCA_Q_MGR_NAME = 2015,
  VXCA_Q_NAME = 2016,
  VXCA_REMOTE_Q_MGR_NAME = 2017,
  VXCA_REMOTE_Q_NAME = 2018,
  VXCA_XMIT_Q_NAME = 2024,
  VXCA_DEF_XMIT_Q_NAME = 2025,
  VXCA_Q_MGR_IDENTIFIER = 2032,
  VXCA_FIRST = 2001,
  VXCA_LAST = 4000,
};
// Attribute values.
enum : VXLONG {
  VXQT_LOCAL = 1,
  VXQT_MODEL = 2,
  VXQT_ALIAS = 3,
  VXQT_REMOTE = 6,
};
enum : VXLONG { VXQDT_PREDEFINED = 1, VXQDT_PERMANENT_DYNAMIC = 2, VXQDT_TEMPORARY_DYNAMIC = 3 };
enum : VXLONG { VXUS_NORMAL = 0, VXUS_TRANSMISSION = 1 };
// Allowed is 0 and inhibited is 1 for both get and put, so a value means nothing without the
// selector it was read for.
enum : VXLONG { VXQA_GET_ALLOWED = 0, VXQA_GET_INHIBITED = 1, VXQA_PUT_ALLOWED = 0, VXQA_PUT_INHIBITED = 1 };
enum : VXLONG { VXQA_NOT_SHAREABLE = 0, VXQA_SHAREABLE = 1 };
enum : VXLONG { VXMDS_PRIORITY = 0, VXMDS_FIFO = 1 };
// Unix is 3 as a platform but 6 as a putting application type (VXAT_UNIX). The two numberings are
// unrelated.
enum : VXLONG { VXPL_UNIX = 3 };
enum : VXLONG { VXCMDL_LEVEL_530 = 530, VXCMDL_CURRENT = 530 };
enum : VXLONG { VXIAV_NOT_APPLICABLE = -1 };

// ---- Records --------------------------------------------------------------------------

// Message descriptor, version-2 layout (364 bytes); the first 324 bytes are version 1.
struct tagVXMD {
  // Four characters, blank padded and without a terminator. Compare with memcmp over four bytes,
  // not strcmp, which would read on into Version.
  char StrucId[4];  // "MD  "
  VXLONG Version;
  VXLONG Report;
  VXLONG MsgType;
  VXLONG Expiry;  // tenths of a second, -1 unlimited
  VXLONG Feedback;
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG Priority;
  VXLONG Persistence;
  // Identifiers are raw bytes and may contain zeros, so handle all 24 with memcpy and memcmp.
  // String functions would stop at the first zero.
  VXBYTE MsgId[24];
  VXBYTE CorrelId[24];
  VXLONG BackoutCount;
  char ReplyToQ[48];
  char ReplyToQMgr[48];
  char UserIdentifier[12];
  VXBYTE AccountingToken[32];
  char ApplIdentityData[32];
  VXLONG PutApplType;
  char PutApplName[28];
  char PutDate[8];
  char PutTime[8];
  char ApplOriginData[4];
  // Version 2 begins here, at offset 324. The five fields from here on take 24 + 4 × 4 = 40 bytes,
  // which brings the record to 364.
  VXBYTE GroupId[24];
  VXLONG MsgSeqNumber;
  VXLONG Offset;
  VXLONG MsgFlags;
  VXLONG OriginalLength;
};
typedef tagVXMD VXMD;

// Descriptor extension (72 bytes), carried in message data with format "VXHMDE  ".
struct tagVXMDE {
  char StrucId[4];  // "MDE "
  VXLONG Version;   // 2
  VXLONG StrucLength;  // 72
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG Flags;
  // The last 40 bytes repeat the five version-2 fields of the descriptor in the same order. They
  // let those values travel in the message data beside a version-1 descriptor.
  VXBYTE GroupId[24];
  VXLONG MsgSeqNumber;
  VXLONG Offset;
  VXLONG MsgFlags;
  VXLONG OriginalLength;
};
typedef tagVXMDE VXMDE;

// Get-message options (100 bytes).
struct tagVXGMO {
  char StrucId[4];  // "GMO "
  VXLONG Version;
  VXLONG Options;
  VXLONG WaitInterval;  // milliseconds, -1 unlimited
  VXLONG Signal1;
  VXLONG Signal2;
  char ResolvedQName[48];
  VXLONG MatchOptions;
  char GroupStatus;
  char SegmentStatus;
  char Segmentation;
  // Completes a group of four single characters, which puts MsgToken at 80. Without it MsgToken
  // would move to 79, yet padding would keep the record at 100 bytes, so the size check alone
  // would not notice.
  char Reserved1;
  VXBYTE MsgToken[16];
  VXLONG ReturnedLength;
};
typedef tagVXGMO VXGMO;

// Put-message options (152 bytes).
struct tagVXPMO {
  char StrucId[4];  // "PMO "
  VXLONG Version;
  VXLONG Options;
  VXLONG Timeout;
  VXLONG Context;  // object handle whose saved context is passed on
  VXLONG KnownDestCount;
  VXLONG UnknownDestCount;
  VXLONG InvalidDestCount;
  char ResolvedQName[48];
  char ResolvedQMgrName[48];
  VXLONG RecsPresent;
  VXLONG PutMsgRecFields;
  VXLONG PutMsgRecOffset;
  VXLONG ResponseRecOffset;
  // Pointer-named fields are 32-bit integers here, which keeps the record at 152 bytes whatever
  // the machine's pointer size.
  VXLONG PutMsgRecPtr;
  VXLONG ResponseRecPtr;
};
typedef tagVXPMO VXPMO;

// Object descriptor (336 bytes).
struct tagVXOD {
  char StrucId[4];  // "OD  "
  VXLONG Version;
  VXLONG ObjectType;
  char ObjectName[48];
  char ObjectQMgrName[48];
  char DynamicQName[48];
  char AlternateUserId[12];
  VXLONG RecsPresent;
  VXLONG KnownDestCount;
  VXLONG UnknownDestCount;
  VXLONG InvalidDestCount;
  VXLONG ObjectRecOffset;
  VXLONG ResponseRecOffset;
  VXLONG ObjectRecPtr;
  VXLONG ResponseRecPtr;
  VXBYTE AlternateSecurityId[40];
  char ResolvedQName[48];
  char ResolvedQMgrName[48];
};
typedef tagVXOD VXOD;

// Transmission-queue header (104 bytes), followed by a version-1 descriptor (324 bytes).
struct tagVXXQH {
  char StrucId[4];  // "XQH "
  VXLONG Version;
  char RemoteQName[48];
  char RemoteQMgrName[48];
};
typedef tagVXXQH VXXQH;
// 104 + 324 = 428 is where the bytes after header and descriptor start. Using sizeof(VXMD) instead
// would overshoot by 40, because that type is the version-2 layout.
enum : int { VXXQH_LENGTH = 104, VXMD1_LENGTH = 324, VXXQH_WITH_MD_LENGTH = 428 };

// Dead-letter header (172 bytes).
struct tagVXDLH {
  char StrucId[4];  // "DLH "
  VXLONG Version;
  VXLONG Reason;
  char DestQName[48];
  char DestQMgrName[48];
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG PutApplType;
  char PutApplName[28];
  char PutDate[8];
  char PutTime[8];
};
typedef tagVXDLH VXDLH;

// Distribution header (48 bytes), followed by its records inside StrucLength.
struct tagVXDH {
  char StrucId[4];  // "DH  "
  VXLONG Version;
  // Step over this header by StrucLength, not by sizeof: the records that follow the 48 fixed
  // bytes are counted in it.
  VXLONG StrucLength;
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG Flags;
  VXLONG PutMsgRecFields;
  VXLONG RecsPresent;
  VXLONG ObjectRecOffset;
  VXLONG PutMsgRecOffset;
};
typedef tagVXDH VXDH;

// Reference message header (108 bytes).
struct tagVXRMH {
  char StrucId[4];  // "RMH "
  VXLONG Version;
  VXLONG StrucLength;
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG Flags;
  char ObjectType[8];
  VXBYTE ObjectInstanceId[24];
  VXLONG SrcEnvLength;
  VXLONG SrcEnvOffset;
  VXLONG SrcNameLength;
  VXLONG SrcNameOffset;
  VXLONG DestEnvLength;
  VXLONG DestEnvOffset;
  VXLONG DestNameLength;
  VXLONG DestNameOffset;
  VXLONG DataLogicalLength;
  VXLONG DataLogicalOffset;
  VXLONG DataLogicalOffset2;
};
typedef tagVXRMH VXRMH;

// PCF header (36 bytes) of formats "VXADMIN ", "VXEVENT " and "VXPCF   ".
struct tagVXCFH {
  // Unlike the other records, this one has no leading StrucId. Its first four bytes are an
  // integer, so a reader has to identify it by the message format.
  VXLONG Type;
  VXLONG StrucLength;
  VXLONG Version;
  VXLONG Command;
  VXLONG MsgSeqNumber;
  VXLONG Control;
  VXLONG CompCode;
  VXLONG Reason;
  VXLONG ParameterCount;
};
typedef tagVXCFH VXCFH;
enum : VXLONG {
  VXCFT_COMMAND = 1,
  VXCFT_RESPONSE = 2,
  VXCFT_INTEGER = 3,
  VXCFT_STRING = 4,
  VXCFT_INTEGER_LIST = 5,
  VXCFT_STRING_LIST = 6,
  VXCFT_EVENT = 7,
};

// Rules-and-formatting header, version 2: its fixed part (36 bytes), then name/value
// folders up to StrucLength, each a 4-byte length and that many bytes of data.
struct tagVXRFH2 {
  char StrucId[4];  // "RFH "
  VXLONG Version;   // 2
  // Covers the fixed part and all folders. One folder with 20 bytes of data gives 36 + 4 + 20 =
  // 60, so whatever follows the header starts at byte 60.
  VXLONG StrucLength;
  VXLONG Encoding;
  VXLONG CodedCharSetId;
  char Format[8];
  VXLONG Flags;
  VXLONG NameValueCCSID;
};
typedef tagVXRFH2 VXRFH2;
enum : VXLONG { VXRFH_VERSION_2 = 2, VXRFH_STRUC_LENGTH_FIXED_2 = 36 };

// Offsets are checked as well as size because swapping two fields of equal length leaves the total
// unchanged. Every record member falls on its natural alignment, so no packing directive is
// needed.
static_assert(sizeof(VXMD) == 364 && offsetof(VXMD, MsgId) == 48 && offsetof(VXMD, ReplyToQ) == 100 &&
              offsetof(VXMD, UserIdentifier) == 196 && offsetof(VXMD, PutApplType) == 272 &&
              offsetof(VXMD, PutDate) == 304 && offsetof(VXMD, GroupId) == 324 &&
              offsetof(VXMD, OriginalLength) == 360);
static_assert(sizeof(VXMDE) == 72 && offsetof(VXMDE, GroupId) == 32 && offsetof(VXMDE, OriginalLength) == 68);
static_assert(sizeof(VXGMO) == 100 && offsetof(VXGMO, MatchOptions) == 72 && offsetof(VXGMO, MsgToken) == 80 &&
              offsetof(VXGMO, ReturnedLength) == 96);
static_assert(sizeof(VXPMO) == 152 && offsetof(VXPMO, ResolvedQName) == 32 && offsetof(VXPMO, RecsPresent) == 128);
static_assert(sizeof(VXOD) == 336 && offsetof(VXOD, DynamicQName) == 108 && offsetof(VXOD, AlternateUserId) == 156 &&
              offsetof(VXOD, AlternateSecurityId) == 200 && offsetof(VXOD, ResolvedQName) == 240);
static_assert(sizeof(VXXQH) == 104);
static_assert(sizeof(VXDLH) == 172 && offsetof(VXDLH, Encoding) == 108 && offsetof(VXDLH, PutApplName) == 128 &&
              offsetof(VXDLH, PutTime) == 164);
static_assert(sizeof(VXDH) == 48);
static_assert(sizeof(VXRMH) == 108 && offsetof(VXRMH, SrcEnvLength) == 64);
static_assert(sizeof(VXCFH) == 36);
static_assert(sizeof(VXRFH2) == VXRFH_STRUC_LENGTH_FIXED_2 && offsetof(VXRFH2, StrucLength) == 8 &&
              offsetof(VXRFH2, Format) == 20 && offsetof(VXRFH2, NameValueCCSID) == 32);

// The published default records (descriptor version 1, encoding native, ...).
extern const VXMD VXMD_DEFAULT;
// The defaults are const, while the calls take most records through non-const pointers. Copy a
// default into a local variable, change the copy and pass that.
extern const VXMDE VXMDE_DEFAULT;
extern const VXGMO VXGMO_DEFAULT;
extern const VXPMO VXPMO_DEFAULT;
extern const VXOD VXOD_DEFAULT;  // dynamic queue name "AVX.*"

// ---- Calls ------------------------------------------------------------------------------
// Every call sets *compCode and *reason. Name arguments are fixed 48-character fields;
// a blank name selects the default queue manager of "/var/vxm/vxs.ini".
extern "C" {
// C linkage gives the calls plain symbol names, so the same calling code can link with either
// binding. It also rules out overloading them. Check compCode before using the handle.
void VXCONN(const char* qmgrName, VXHCONN* hconn, VXLONG* compCode, VXLONG* reason);
void VXDISC(VXHCONN* hconn, VXLONG* compCode, VXLONG* reason);
// The object handle belongs with the connection that opened it, so later calls pass both. The
// options chosen here decide what the handle may be used for: reasons 2036 to 2039 report a handle
// not opened for browse, input, inquire or output.
void VXOPEN(VXHCONN hconn, VXOD* objDesc, VXLONG options, VXHOBJ* hobj, VXLONG* compCode, VXLONG* reason);
void VXCLOSE(VXHCONN hconn, VXHOBJ* hobj, VXLONG options, VXLONG* compCode, VXLONG* reason);
// The descriptor and options are not const, so a loop should reset its selection fields before
// each get instead of assuming they kept their values. dataLength is separate from bufferLength
// because a message can be longer than the buffer.
void VXGET(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXGMO* getMsgOpts, VXLONG bufferLength, void* buffer,
           VXLONG* dataLength, VXLONG* compCode, VXLONG* reason);
void VXPUT(VXHCONN hconn, VXHOBJ hobj, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG bufferLength, const void* buffer,
           VXLONG* compCode, VXLONG* reason);
// Takes an object descriptor where VXPUT takes an object handle, so the caller needs no open and
// close around a single message.
void VXPUT1(VXHCONN hconn, VXOD* objDesc, VXMD* msgDesc, VXPMO* putMsgOpts, VXLONG bufferLength,
            const void* buffer, VXLONG* compCode, VXLONG* reason);
// One selector list feeds two output areas. Asking for current depth (3), queue name (2016) and
// queue type (20) needs intAttrCount of at least 2 and charAttrLength of at least 48.
void VXINQ(VXHCONN hconn, VXHOBJ hobj, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
           VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs, VXLONG* compCode, VXLONG* reason);
// Commit and backout take the connection and no object handle, so they cannot be limited to one
// queue. Work that must be settled separately needs its own connection.
void VXCMIT(VXHCONN hconn, VXLONG* compCode, VXLONG* reason);
void VXBACK(VXHCONN hconn, VXLONG* compCode, VXLONG* reason);
}
