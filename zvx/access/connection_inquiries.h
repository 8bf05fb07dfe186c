// The connection, queue-manager status and listener inquiries on the
// on-demand frame: connections as QMCONNAPP rows, their object handles as
// QMCONNOBJ rows, the queue manager's current status as the QMCURSTAT row
// (after a direct test that gives a substitute row when it cannot be
// reached), and listener status and definitions as QMLSSTATUS rows.
#pragma once

#include "zvx/access/inquiry_frame.h"
#include "zvx_qmconnapp_data.h"
#include "zvx_qmconnobj_data.h"
#include "zvx_qmcurstat_data.h"
#include "zvx_qmlsstatus_data.h"

namespace zvx {

// Cursor functions: 1 when a row was filled, 0 when the walk is over. The
// queue-manager names are not used.
int ZVX_GetConnApp(zvx_qmconnapp_data_t* row, appconnDataHandle* handle, char* qmgrName);
// connectionId: "*" for the handles of every connection, else 48 hexadecimal characters.
int ZVX_GetConnObj(zvx_qmconnobj_data_t* row, appconnDataHandle* handle, char* qmgrName, char* connectionId);
// row->qmname names the queue manager. When it cannot be reached (or its
// command server does not read), the row becomes the substitute row,
// *rowFlag 0 and the result 0.
int ZVX_GetCurrentQMStatus(zvx_qmcurstat_data_t* row, curstatDataHandle* handle, int* rowFlag);
int ZVX_GetListenerStatus(zvx_qmlsstatus_data_t* row, lsstatusDataHandle* handle, char* qmgrName);
int ZVX_GetListenerInfo(zvx_qmlsstatus_data_t* row, listenerDataHandle* handle, char* qmgrName);

// 1 when the queue manager can be connected to and its command queue is being
// read; else 0 with *reason (the connect's reason, when it failed) and
// *commandServer (9999) set. Runs on the caller's thread on a connection of
// its own, and leaves the agent's error state as it found it.
int ZVX_TestQMgrStatus(const char* qmgrName, long* reason, long* commandServer);
// The row a failed test gives: qmstatus by the reason, cmdserv 0 for code 9999.
void InsertDummyQMStatus(long reason, long commandServer, zvx_qmcurstat_data_t* row);

// Writes the bytes as two upper-case hexadecimal digits each while they fit
// width; no terminator, the rest of text untouched.
void ZVX_GetConn_ConvertHex(const unsigned char* bytes, unsigned length, char* text, int width);

// The executed inquiries, or NULL. kind 1: connections; 2: the handles of the
// connection with the id; 3: the handles of every connection.
DemandRequest* MakeQConnRequest(int kind, const char* connectionId);
DemandRequest* MakeCurQMStatusRequest();
DemandRequest* MakeLSStatusRequest();
DemandRequest* MakeListenerRequest();

// Reply parsers: the row set to its start values, then filled from the reply.
void ParseConnAppStatus(PCFMessage& reply, zvx_qmconnapp_data_t* row);
void ParseConnObjStatus(PCFMessage& reply, zvx_qmconnobj_data_t* row);
void ParseCurrentQMStatus(PCFMessage& reply, zvx_qmcurstat_data_t* row);
void ParseListenerStatus(PCFMessage& reply, zvx_qmlsstatus_data_t* row);
void ParseListenerInfo(PCFMessage& reply, zvx_qmlsstatus_data_t* row);

}  // namespace zvx
