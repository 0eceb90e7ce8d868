// Preloaded into a program (LD_PRELOAD) with KVELDOR_CLOCK_AHEAD=SECONDS in
// its environment, moves the wall clock that the program reads through
// clock_gettime that many seconds ahead: files written just before it runs
// are that much older to it, as files that have lain in place for long are.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

// With 64-bit time on a 32-bit system the header names the call this way.
#ifdef __USE_TIME_BITS64
#define KVELDOR_REAL_CLOCK "__clock_gettime64"
#else
#define KVELDOR_REAL_CLOCK "clock_gettime"
#endif

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, KVELDOR_REAL_CLOCK);
  const int result = real(clock, now);
  const char* ahead = getenv("KVELDOR_CLOCK_AHEAD");
  if (result == 0 && ahead && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) now->tv_sec += atol(ahead);
  return result;
}
