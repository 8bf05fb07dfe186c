// vxver and dspvxver: the installed version of the middleware stand-in, one program
// under both names.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1) {
    std::printf("usage: %s\n  Prints the installed version. Exit status 0.\n", argv[0]);
    return std::strcmp(argv[1], "--help") == 0 ? 0 : 36;
  }
  std::puts("Name:        VXSeries stand-in");
  std::puts("Version:     6.0.0.0");
  std::puts("CMVC level:  vxs600-standin");
  std::puts("BuildType:   stand-in (test build)");
  return 0;
}
