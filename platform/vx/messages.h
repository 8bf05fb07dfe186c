// The middleware stand-in's messages: every text that its programs print or write
// to an error log, numbered and worded here once. Each reads "AVXnnnn: text".
// AVX8118, AVX8135, AVX8146 and the words "VXSeries queue manager running" are
// looked for by the agents' control-program runner and must stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vx::msg {

enum Id : int {
  // The queue-manager process (error log and standard error).
  kQMgrStarted = 1001,
  kQMgrEnded = 1002,
  kQMgrNotLoaded = 1003,
  kQMgrNoThread = 1004,
  kQMgrUnknown = 1005,
  kQMgrNotLocked = 1006,
  kQMgrCannotServe = 1007,
  kQMgrNotDurable = 1008,
  kChannelStarting = 1009,
  kChannelEnded = 1010,
  kRepliesDeadLettered = 1011,
  kRepliesDiscarded = 1012,
  kQMgrNoInstallationLock = 1013,
  kQMgrNoErrorFile = 1014,
  // Control programs.
  kRunning = 2001,  // holds "VXSeries queue manager running"
  kExists = 2002,
  kNameNotValid = 2003,
  kCreated = 2004,
  kNoDirectory = 2005,
  kNotWritten = 2006,
  kStarting = 2007,
  kStarted = 2008,
  kNotStarted = 2009,
  kEndAccepted = 2010,
  kEnding = 2011,
  kEnded = 2012,
  kNotEnded = 2013,
  kDeleted = 2014,
  kNotRemoved = 2015,
  kSwitchRefused = 2016,
  kTriggerMonitorStarted = 2017,
  kChannelInitiatorStarted = 2018,
  kInitiationQueueMissing = 2019,
  kInitiatorEnded = 2020,
  kNoInstallationLock = 2021,
  kDirectoryLeft = 2022,
  kStartAwaited = 2023,
  kStillStarting = 2024,
  kNotRunAsOwner = 2025,
  kNotAnswering = 2026,
  kNotActingAsOwner = 2027,
  kConnectionLimit = 2028,
  // Command server.
  kCommandServerStarted = 3001,
  kCommandServerEnded = 3002,
  kCommandServerNotRunning = 3003,
  kCommandServerNotStarted = 3004,
  // Script commands.
  kScriptStart = 4001,
  kScriptRead = 4002,
  kScriptAllDone = 4003,
  kScriptFailures = 4004,
  kStatementTooLong = 4005,
  kNotDurable = 4006,
  kNoAnswer = 4007,
  kSyntaxError = 4010,
  kDisplay = 4011,
  kStartAccepted = 4012,
  kStopAccepted = 4013,
  kObjectCreated = 4014,
  kObjectDeleted = 4015,
  kObjectChanged = 4016,
  kObjectNotFound = 4020,
  kObjectExists = 4021,
  kObjectInUse = 4022,
  kQueueNotEmpty = 4023,
  kNoChannelStatus = 4024,
  kCommandFailed = 4025,
  kNoGroup = 4026,
  kGroup = 4027,
  // Sample programs.
  kSampleStart = 5001,
  kSampleEnd = 5002,
  kSampleCallFailed = 5003,
  kSampleTarget = 5004,
  kSampleMessage = 5005,
  kSampleNoMore = 5006,
  // Authority programs (setvxaut failures; see its --help).
  kAuthWordUnknown = 7026,
  kAuthNotForType = 7027,
  kAuthObjectNotFound = 7047,
  kAuthTypeNotValid = 7065,
  kAuthHolderNotValid = 7068,
  kAuthNotInstallationUser = 7077,
  kAuthNotWritten = 7097,
  // Fixed numbers that the agents look for.
  kDoesNotExist = 8118,
  kNotAuthorized = 8135,
  kNotActive = 8146,
};

// The message with its "%s" places filled by args in order ("AVXnnnn: ...").
std::string text(Id id, std::initializer_list<std::string_view> args = {});

}  // namespace vx::msg
