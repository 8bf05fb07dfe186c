/*
 * Breaks a time value down into one record per thread with localtime_r.
 */
#include "agf/zqlreltm.h"

struct tm* zqlreltm(time_t time) {
  thread_local struct tm broken;
  return localtime_r(&time, &broken);
}
