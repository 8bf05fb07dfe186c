// Stands in for a control program in the runner's tests; what it does is chosen by
// ZGT_FAKE_MODE: "fail" prints a line without a known message and ends with 3, "noisy"
// prints 1 MiB of numbered lines on each of its outputs, alternating, "partial" ends
// its output with a line that has no line end, "hang" prints a line and never ends (nor
// does the process it starts, which holds its outputs), "leave" prints a line and ends
// at once, leaving behind a process that holds its outputs for a minute.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

int main() {
  const char* mode = std::getenv("ZGT_FAKE_MODE");
  std::string m = mode != nullptr ? mode : "";
  if (m == "noisy") {
    const int lines = 1024 * 1024 / 64;
    for (int i = 0; i < lines; ++i) {
      std::fprintf(stdout, "out %08d %-49s\n", i, "x");
      std::fprintf(stderr, "err %08d %-49s\n", i, "y");
    }
    return 0;
  }
  if (m == "partial") {
    std::fputs("first\n\r\nsecond\rthird without end", stdout);
    std::fputs("error line\n", stderr);
    return 0;
  }
  if (m == "hang" || m == "leave") {
    std::puts("started");
    std::fflush(stdout);
    if (fork() == 0) {
      sleep(60);
      return 0;
    }
    if (m == "leave") return 0;
    for (;;) pause();
  }
  std::puts("something went wrong, but nothing the runner knows");
  return 3;
}
