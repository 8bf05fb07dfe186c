// The agent framework stand-in: registration calls, the main loop zhpmain,
// shutdown and the identity and time-stamp helpers that the agents call.
#pragma once

#include "agf/qnagf.h"
#include "agf/subnode.h"

// The agent's table loader: runs once, on a framework thread, before any
// table is asked for. It registers the table managers.
typedef void (*AGF_AgentLoader)();
void AGF_RegisterAgentLoader(AGF_AgentLoader loader);

// Take-action commands whose text begins with the prefix go to the callback,
// on a framework thread. The callback reports through the capsule and ends
// with the request's FinishedAutomationCommand; its result is passed back.
typedef long (*AGF_CommandCallback)(QnagfAutomationCapsule* capsule);
void AGF_RegisterCommandCallback(const char* prefix, AGF_CommandCallback callback);

// The main loop: runs the loader, then serves requests on the framework
// socket (AGF_SOCKET) until AGF_Shutdown, a shutdown request or SIGTERM,
// SIGINT or SIGQUIT (each taken as AGF_Shutdown(0) unless the process had
// another action for it when the loop began). Returns the shutdown's code, or
// 1 when the framework could not start.
int zhpmain(int argc, char** argv);
// Makes zhpmain return with the given code; callable from any thread, also
// before zhpmain has started (it then returns at once after the loader).
void AGF_Shutdown(int code);
// Called once, on zhpmain's thread, when the framework begins to shut down
// while it serves requests (AGF_Shutdown, a shutdown request, a stop signal), before
// it waits for the requests in progress: the agent ends the work they wait for,
// so that a stop does not wait for a long request to run to its end.
typedef void (*AGF_ShutdownCallback)();
void AGF_RegisterShutdownCallback(AGF_ShutdownCallback callback);

// Identity of the agent; no result.
void AGF_SetAffinity(const char* affinity);
void AGF_SetHostname(const char* name);
// 0, or non-zero (and nothing set) for an empty value or one longer than
// AGF_MAX_IDENTITY_PART characters.
int AGF_SetNodeType(const char* type);
int AGF_SetSubsystemId(const char* name);
inline constexpr int AGF_MAX_IDENTITY_PART = 64;
void AGF_SetSeparator(const char* separator);
void AGF_SetCurrency(int version, int interval);
void AGF_SetProduct(const char* code, const char* version);
// The host name the framework uses: the one set, else QNAGF_HOSTNAME, else the
// machine's short name.
const char* AGF_GetHostname();
// The managed-system name: the host name set with AGF_SetHostname when there
// is one, else subsystem id, host name and node type joined by ':'.
const char* AGF_GetOriginnode();

// Texts for the heartbeat row.
const char* AGF_GetNodeInfo(const char* node);
const char* AGF_GetNodeLocation(const char* node);
const char* RemoteManagerProductAffinity();
// The local host's name, cut to size - 1 characters and terminated.
void DetermineLocalHost(char* buffer, int size);
// The name of the hub server the agent reports to; null when there is none.
const char* AGF_GetCurrentHSV();
// Non-zero when the configuration manager exchanges internationalized texts:
// "AGF_I18N" set to "0" means no; unset or any other value, yes.
int AGF_IsInternationalizedHSV();

// Copies the first maximum bytes of source (or fewer, up to a NUL) into
// destination without trailing blanks, terminated; destination holds maximum + 1.
void AGF_CopyUnpad(char* destination, const char* source, int maximum);
// The current time (platform clock, local time) as 16 characters
// CYYMMDDHHMMSSmmm (C = 1 for the years from 2000), without terminator.
void AGF_GenerateTimeStamp(char* buffer, int flags);
