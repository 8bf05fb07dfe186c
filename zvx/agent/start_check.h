// What start-up does once it has started the collection and error-log threads.
#pragma once

namespace zvx {

class MAGFExceptionHandler;

enum class StartCheck {
  kWaitForInitiation,  // go on: wait for the collection thread's first initiation
  kStopAsked,          // a stop asked for while starting: end without the framework
  kFailed,             // start-up left an error pending: end the agent with -1
};

// Looks at the error state right after the threads have been started. An
// error that another thread registered (the collection thread's first cycle,
// the error-log thread's first read) is that thread's to treat: the start
// failed only with an error that start-up itself registered.
StartCheck CheckStartedThreads(MAGFExceptionHandler& errors);

}  // namespace zvx
