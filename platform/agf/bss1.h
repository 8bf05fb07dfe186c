// Base services: environment, host facts, upper-casing, locks. Time and sleep
// (BSS1_GetTime, BSS1_Sleep) are the platform clock's, included here.
#pragma once

#include <pthread.h>

#include "clock/clock.h"

// The value of an environment variable, or defaultValue (may be null) when unset.
const char* BSS1_GetEnv(const char* name, const char* defaultValue);

// Items of BSS1_Info.
enum : int {
  BSS1_INFO_SYSTEM_NAME = 0,  // host name
  BSS1_INFO_OS_TYPE = 1,      // operating-system type ("Linux")
  BSS1_INFO_OS_VERSION = 2,   // operating-system release
  BSS1_INFO_USER = 5,         // login name of the effective user
};

// Copies the item's text into buffer (size bytes, always terminated; a longer
// text is cut). Returns 1 when it did, 0 on failure (unknown item, no buffer,
// fact not available); on failure the buffer holds an empty string.
int BSS1_Info(int item, char* buffer, int size);

// Upper-cases ASCII letters in place: length bytes, or up to the first NUL.
void BSS1_ToUpper(char* text, int length);

// A framework lock: an ordinary mutex, not recursive. The owner embeds it and
// handles it only through the four calls; each returns 0 or an errno value.
struct BSS1_LOCK {
  pthread_mutex_t mutex;
};

int BSS1_InitializeLock(BSS1_LOCK* lock);
int BSS1_GetLock(BSS1_LOCK* lock);
int BSS1_ReleaseLock(BSS1_LOCK* lock);
int BSS1_DestroyLock(BSS1_LOCK* lock);
