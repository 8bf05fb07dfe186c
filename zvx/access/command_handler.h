// The take-action callback of the queue-manager agent: every command whose
// text begins with "VX" comes here, typed by a portal user or fired by a
// situation. It checks and maps the user, has the collection thread run the
// command (AutomationRequest), reports the result and logs user-issued
// commands in the action log.
#pragma once

#include "agf/qnagf.h"
#include "rw/cstring.h"

namespace zvx {

// Results the handler reports besides the request's own codes.
inline constexpr long kResultNoOriginNode = 9017;
inline constexpr long kResultManagerGone = 9021;
inline constexpr long kResultNotAuthorized = 2035;
inline constexpr long kResultNoStorage = 9005;
inline constexpr long kResultCommandsDisabled = 9010;
inline constexpr long kResultTextUnusable = 9100;

// Maps a portal or request user (without trailing blanks) to the middleware
// user id a command runs under, through ACTIONAUTHUSERS and ACTIONACCOUNT of
// the monitored queue manager. 0 when the user may not issue commands, or when
// the name, itself to become the user id, does not fit its 12 characters.
int AuthorizeTakeActionUser(const char* clientId, char (&userId)[13]);

// The framework's callback; always 0, the outcome goes through the capsule.
long ZVX_CommandHandler(QnagfAutomationCapsule* capsule);

// Classifies the command: userIssued 1 for a command of the client-action
// table "CLACTRMT", whose origin node is the request's destination (or first
// subnode); otherwise the origin node is read from the ORIGINNODE column of
// the triggering row. originNode gets the node, secondPart and firstPart its
// second and first ':' tokens (the first padded or cut to 48 characters).
// 1 when the table has no ORIGINNODE column, else 0.
int DetermineType(qnagf* request, int row, int& userIssued, RWCString& originNode, RWCString& secondPart,
                  RWCString& firstPart);

// The command text as the command server is to receive it: the first three
// characters (the prefix) dropped, then leading blanks and a "ZGT:" marker;
// converted from UTF-8 into the local code page when isUTF8. logText points
// at the text as prepared before the conversion (inside command). 0, or
// kResultTextUnusable when the text does not fit (or, UTF-8, does not
// convert into) the 1024-byte buffer: a command is never sent cut.
long PrepareCommandText(const char* command, int isUTF8, char (&prepared)[1024], const char** logText);

}  // namespace zvx
