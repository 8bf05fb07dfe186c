// Stands in for an agent build: prints the name it was started as (the file
// it runs from) and then its argument vector, one argument a line; then, when
// a SIGTERM waits pending (held by the launcher), the line "pending SIGTERM".
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  path[length > 0 ? length : 0] = '\0';
  const char* slash = std::strrchr(path, '/');
  std::printf("%s\n", slash != nullptr ? slash + 1 : path);
  for (int i = 0; i < argc; ++i) std::printf("%s\n", argv[i]);
  sigset_t pending;
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGTERM) == 1) std::printf("pending SIGTERM\n");
  return 0;
}
