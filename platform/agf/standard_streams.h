// The standard streams of a program that may have been started with one of
// them closed (a service manager, a careless script: "prog 1>&- 2>&-").
#pragma once

namespace agf {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first in main, before anything opens a descriptor: otherwise the next one
// opened (a signal pipe, an eventfd, a socket) takes the closed number, and
// what is written to the stream, or a child's output, goes into it. A process
// that cannot open /dev/null for one ends at once with status 127 (with a
// line on standard error when that stream is open): its streams cannot be
// made safe.
void openClosedStandardStreams();

}  // namespace agf
