// Global operator new calls made on the calling thread, counted by this
// program's replacement of the global allocation functions.
#pragma once

long ThreadAllocations();
