// Programmable command format (PCF) of the middleware VX: the parameter structures
// that follow the 36-byte header VXCFH (vx/vxc.h), the command codes the command
// server answers, and the parameter identifiers and reason codes it uses.
//
// Every numeric field is 32 bits in the byte order of the message's encoding; the
// 64-bit structures hold 64-bit values. Structures follow each other without padding,
// the next starting StrucLength bytes after the current one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/vxc.h"

// ---- Structure types beyond those of vx/vxc.h ------------------------------------
enum : VXLONG {
  VXCFT_BYTE_STRING = 9,
  VXCFT_GROUP = 20,
  VXCFT_INTEGER64 = 23,
  VXCFT_INTEGER64_LIST = 25,
};
enum : VXLONG { VXCFH_STRUC_LENGTH = 36, VXCFH_VERSION_1 = 1 };
enum : VXLONG { VXCFC_NOT_LAST = 0, VXCFC_LAST = 1 };

// Integer (16 bytes).
struct tagVXCFIN {
  VXLONG Type;  // 3
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG Value;
};
typedef tagVXCFIN VXCFIN;

// String (20 bytes, then StringLength bytes).
struct tagVXCFST {
  VXLONG Type;  // 4
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG CodedCharSetId;  // 0: the message's; -1000: binary, never converted
  VXLONG StringLength;
};
typedef tagVXCFST VXCFST;

// Integer list (16 bytes, then Count values).
struct tagVXCFIL {
  VXLONG Type;  // 5
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG Count;
};
typedef tagVXCFIL VXCFIL;

// String list (24 bytes, then Count strings of StringLength bytes each).
struct tagVXCFSL {
  VXLONG Type;  // 6
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG CodedCharSetId;
  VXLONG Count;
  VXLONG StringLength;
};
typedef tagVXCFSL VXCFSL;

// Byte string (16 bytes, then StringLength bytes).
struct tagVXCFBS {
  VXLONG Type;  // 9
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG StringLength;
};
typedef tagVXCFBS VXCFBS;

// Group (16 bytes); its ParameterCount structures follow it directly.
struct tagVXCFGR {
  VXLONG Type;  // 20
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG ParameterCount;
};
typedef tagVXCFGR VXCFGR;

// 64-bit integer (24 bytes).
struct tagVXCFIN64 {
  VXLONG Type;  // 23
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG Reserved;
  int64_t Value;
};
typedef tagVXCFIN64 VXCFIN64;

// 64-bit integer list (16 bytes, then Count values of 8 bytes).
struct tagVXCFIL64 {
  VXLONG Type;  // 25
  VXLONG StrucLength;
  VXLONG Parameter;
  VXLONG Count;
};
typedef tagVXCFIL64 VXCFIL64;

static_assert(sizeof(VXCFIN) == 16 && sizeof(VXCFST) == 20 && sizeof(VXCFIL) == 16 && sizeof(VXCFSL) == 24 &&
              sizeof(VXCFBS) == 16 && sizeof(VXCFGR) == 16 && sizeof(VXCFIL64) == 16);
static_assert(sizeof(VXCFIN64) == 24 && offsetof(VXCFIN64, Value) == 16);

// ---- Commands ------------------------------------------------------------------------
enum : VXLONG {
  VXCMD_CHANGE_Q_MGR = 1,
  VXCMD_INQUIRE_Q_MGR = 2,
  VXCMD_CHANGE_PROCESS = 3,
  VXCMD_CREATE_PROCESS = 5,
  VXCMD_DELETE_PROCESS = 6,
  VXCMD_INQUIRE_PROCESS = 7,
  VXCMD_CHANGE_Q = 8,
  VXCMD_CREATE_Q = 11,
  VXCMD_DELETE_Q = 12,
  VXCMD_INQUIRE_Q = 13,
  VXCMD_RESET_Q_STATS = 17,
  VXCMD_CHANGE_CHANNEL = 21,
  VXCMD_CREATE_CHANNEL = 23,
  VXCMD_DELETE_CHANNEL = 24,
  VXCMD_INQUIRE_CHANNEL = 25,
  VXCMD_START_CHANNEL = 28,
  VXCMD_STOP_CHANNEL = 29,
  VXCMD_CHANGE_NAMELIST = 32,
  VXCMD_CREATE_NAMELIST = 34,
  VXCMD_DELETE_NAMELIST = 35,
  VXCMD_INQUIRE_NAMELIST = 36,
  VXCMD_ESCAPE = 38,
  VXCMD_INQUIRE_Q_STATUS = 41,
  VXCMD_INQUIRE_CHANNEL_STATUS = 42,
  VXCMD_INQUIRE_CLUSTER_Q_MGR = 70,
  VXCMD_CHANGE_AUTH_INFO = 79,
  VXCMD_CREATE_AUTH_INFO = 81,
  VXCMD_DELETE_AUTH_INFO = 82,
  VXCMD_INQUIRE_AUTH_INFO = 83,
  VXCMD_INQUIRE_CONNECTION = 85,
  VXCMD_CHANGE_LISTENER = 93,
  VXCMD_CREATE_LISTENER = 95,
  VXCMD_DELETE_LISTENER = 96,
  VXCMD_INQUIRE_LISTENER = 97,
  VXCMD_INQUIRE_LISTENER_STATUS = 98,
  VXCMD_START_LISTENER = 99,
  VXCMD_STOP_LISTENER = 100,
  VXCMD_CHANGE_SERVICE = 149,
  VXCMD_CREATE_SERVICE = 151,
  VXCMD_DELETE_SERVICE = 152,
  VXCMD_INQUIRE_SERVICE = 153,
  VXCMD_INQUIRE_Q_MGR_STATUS = 161,
};

// Command field of event messages: the category of the event queue they go to.
enum : VXLONG {
  VXCMD_Q_MGR_EVENT = 44,
  VXCMD_PERFM_EVENT = 45,
  VXCMD_CHANNEL_EVENT = 46,
  VXCMD_LOGGER_EVENT = 47,
};

// Accounting messages: the header Type the queue manager gives them and their commands.
enum : VXLONG { VXCFT_ACCOUNTING = 16 };
enum : VXLONG { VXCMD_ACCOUNTING_VXI = 167, VXCMD_ACCOUNTING_Q = 168 };
enum : VXLONG { VXCMD_STATISTICS_VXI = 164, VXCMD_STATISTICS_Q = 165, VXCMD_STATISTICS_CHANNEL = 166 };

// ---- Parameter identifiers the command server reads in requests ---------------------
enum : VXLONG {
  VXIACF_Q_MGR_ATTRS = 1001,
  VXIACF_Q_ATTRS = 1002,
  VXIACF_PROCESS_ATTRS = 1003,
  VXIACF_NAMELIST_ATTRS = 1004,
  VXIACF_FORCE = 1005,
  VXIACF_PURGE = 1007,
  VXIACF_MODE = 1008,
  VXIACF_ALL = 1009,
  VXIACF_CHANNEL_ATTRS = 1015,
  VXIACF_ESCAPE_TYPE = 1017,
  VXIACF_Q_STATUS_ATTRS = 1026,
  VXIACF_Q_STATUS_TYPE = 1103,
  VXIACF_Q_HANDLE = 1104,
  VXIACF_Q_STATUS = 1105,
  VXIACF_CONNECTION_ATTRS = 1107,
  VXIACF_CONN_INFO_TYPE = 1110,
  VXIACF_CONN_INFO_CONN = 1111,
  VXIACF_CONN_INFO_HANDLE = 1112,
  VXIACF_CLUSTER_INFO = 1083,
  VXIACF_CLUSTER_Q_MGR_ATTRS = 1093,
  VXIACF_LISTENER_ATTRS = 1222,
  VXIACF_LISTENER_STATUS_ATTRS = 1223,
  VXIACF_Q_MGR_STATUS_ATTRS = 1229,
  VXIACH_CHANNEL_INSTANCE_ATTRS = 1524,
  VXIACH_CHANNEL_TYPE = 1511,
  VXCACF_ESCAPE_TEXT = 3014,
  VXCACH_CHANNEL_NAME = 3501,
  VXCACH_LISTENER_NAME = 3554,
  VXCA_CLUSTER_Q_MGR_NAME = 2031,
  VXCA_PROCESS_NAME = 2012,
  VXCA_NAMELIST_NAME = 2010,
  VXCA_AUTH_INFO_NAME = 2045,
  VXCA_SERVICE_NAME = 2077,
  VXBACF_CONNECTION_ID = 7006,
  VXBACF_GENERIC_CONNECTION_ID = 7007,
};
enum : VXLONG { VXQT_ALL = 1001, VXQT_CLUSTER = 7 };
// What a cluster queue stands for on the queue manager that advertises it.
enum : VXLONG { VXCQT_LOCAL_Q = 1, VXCQT_ALIAS_Q = 2, VXCQT_REMOTE_Q = 3 };
enum : VXLONG {
  VXCHT_SENDER = 1,
  VXCHT_SERVER = 2,
  VXCHT_RECEIVER = 3,
  VXCHT_REQUESTER = 4,
  VXCHT_ALL = 5,
  VXCHT_CLNTCONN = 6,
  VXCHT_SVRCONN = 7,
  VXCHT_CLUSRCVR = 8,
  VXCHT_CLUSSDR = 9,
};
// Channel status (parameter 1527).
enum : VXLONG {
  VXCHS_INACTIVE = 0,
  VXCHS_BINDING = 1,
  VXCHS_STARTING = 2,
  VXCHS_RUNNING = 3,
  VXCHS_STOPPING = 4,
  VXCHS_RETRYING = 5,
  VXCHS_STOPPED = 6,
  VXCHS_REQUESTING = 7,
  VXCHS_PAUSED = 8,
};
enum : VXLONG { VXET_SCRIPT_COMMAND = 1 };

// ---- Reason codes of PCF replies ---------------------------------------------------------
enum : VXLONG {
  VXRCCF_CFH_TYPE_ERROR = 3001,
  VXRCCF_CFH_LENGTH_ERROR = 3002,
  VXRCCF_CFH_VERSION_ERROR = 3003,
  VXRCCF_CFH_PARM_COUNT_ERROR = 3006,
  VXRCCF_CFH_COMMAND_ERROR = 3007,
  VXRCCF_COMMAND_FAILED = 3008,
  VXRCCF_STRUCTURE_LENGTH_ERROR = 3009,
  VXRCCF_MD_FORMAT_ERROR = 3023,
  VXRCCF_STRING_LENGTH_ERROR = 3011,
  VXRCCF_STRUCTURE_TYPE_ERROR = 3013,
  VXRCCF_PARM_ID_ERROR = 3014,
  VXRCCF_LIST_COUNT_ERROR = 3033,
  VXRCCF_PARM_VALUE_ERROR = 3035,
  VXRCCF_PARM_MISSING = 3036,
  VXRCCF_OBJECT_ALREADY_EXISTS = 4001,
  VXRCCF_CHL_STATUS_NOT_FOUND = 3065,
  VXRCCF_ESCAPE_TYPE_ERROR = 3047,
};
