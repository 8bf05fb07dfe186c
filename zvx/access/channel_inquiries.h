// The channel and namelist inquiries on the on-demand frame: channel
// definitions and cluster-queue-manager entries as QMCH_DATA rows or as
// details records, channel instances as QMCHAN_ST rows and namelists as
// QMNAMELS rows (a long list of names spread over several rows).
#pragma once

#include <cstdint>

#include "zvx/access/inquiry_frame.h"
#include "zvx_qmch_data_data.h"
#include "zvx_qmchan_st_data.h"
#include "zvx_qmnamels_data.h"

namespace zvx {

// Every definition attribute of one channel or cluster-queue-manager entry.
// The two unfilled fields are read by parameter rows but never named by a
// reply: they stay zero.
struct ZVX_ChannelDetails {
  ZVX_ChannelDetails* next;
  char channelName[20];
  int32_t channelType;
  int32_t transportType;
  int32_t dataConversion;
  int32_t mcaType;
  int32_t putAuthority;
  int32_t unfilledInteger;
  char xmitQName[48];
  int32_t batchSize;
  char description[64];
  int32_t discInterval;
  int32_t longRetry;
  int32_t longTimer;
  int32_t maxMsgLength;
  char mcaName[20];
  char mcaUserId[12];
  char modeName[8];
  char msgExitUserData[999];
  char msgExitNames[999];
  char unfilledText[12];
  char rcvExitUserData[999];
  char rcvExitNames[999];
  char secExitUserData[32];
  char secExitName[128];
  char sendExitUserData[999];
  char sendExitNames[999];
  int32_t seqNumberWrap;
  int32_t shortRetry;
  int32_t shortTimer;
  char tpName[64];
  char userId[12];
  char connectionName[264];
  char qmgrName[48];
  int32_t batchInterval;
  int32_t hbInterval;
  char mrExitUserData[32];
  char mrExitName[128];
  int32_t mrCount;
  int32_t mrInterval;
  int32_t npmSpeed;
  char clusterNamelist[48];
  int32_t networkPriority;
  int32_t batchHeartbeat;
  char localAddress[48];
  int32_t sslClientAuth;
  char sslCipherSpec[32];
  char sslPeerName[256];
  int32_t keepAliveInterval;
  char clusterQmgrName[48];
  char clusterName[48];
  char qmgrIdentifier[48];
  int32_t qmgrType;
  int32_t suspend;
  int32_t qmgrDefType;
  int32_t hdrCompression;
  int32_t msgCompression;
  int32_t monitoringChannel;
  int32_t statisticsChannel;
  int32_t clwlChannelPriority;
  int32_t clwlChannelWeight;
  int32_t clwlChannelRank;
};

// The channel type of cluster-queue-manager entries.
inline constexpr int32_t kClusterQmgrEntry = 254;

// Cursor functions: 1 when a row was filled (or a record handed out), 0 when
// the walk is over. kind 1: channel definitions only; 2: cluster-queue-manager
// entries only; any other: both, channels first. qmgrName labels messages only.
int ZVX_GetChannelInfo(zvx_qmch_data_data_t* row, chinfoDataHandle* handle, char* channelName, char* qmgrName,
                       int kind);
// *result points to the handle's record, the same in both phases, valid until the next call.
int ZVX_GetChannelDetails(ZVX_ChannelDetails** result, chinfoDataHandle* handle, char* channelName,
                          char* qmgrName, int kind);
int ZVX_GetChannelStatus(zvx_qmchan_st_data_t* row, chstatusDataHandle* handle, char* channelName, char* qmgrName);
int ZVX_GetNamelistInfo(zvx_qmnamels_data_t* row, namelistDataHandle* handle, char* namelistName, char* qmgrName);

// The executed inquiries, or NULL (kind 1 rows, 2 details; traced only).
DemandRequest* MakeRequestChannel(int kind, char* channelName, char* qmgrName);
DemandRequest* MakeRequestClusqmgr(int kind, char* channelName, char* qmgrName);
DemandRequest* MakeRequestChannelStatus(char* channelName, char* qmgrName);
DemandRequest* MakeRequestNameList(char* namelistName, char* qmgrName);

// Reply parsers: the row or record set to its start values, then filled from
// the reply. *accepted: 1 when the reply filled something (details: named the channel).
void ParseChannelInfo(PCFMessage& reply, const char* channelName, zvx_qmch_data_data_t* row, int* accepted);
void ParseChannelDetails(PCFMessage& reply, const char* channelName, ZVX_ChannelDetails* details, int* accepted);
void ParseChannelStatus(PCFMessage& reply, const char* channelName, zvx_qmchan_st_data_t* row);
// *position: the first name to show on entry; the first name not shown, or 0, on return.
void ParseNameList(PCFMessage& reply, const char* namelistName, zvx_qmnamels_data_t* row, int* position);

}  // namespace zvx
