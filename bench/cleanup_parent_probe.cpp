// A program that leaves things behind and aborts, for cleanup_parent_test: it
// starts a process of its own session that would run for ever, makes a folder
// in its temporary directory, writes the directory, the folder and the
// process's number to the file its argument names, prints a line on its
// standard output, and aborts.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int ends[2];
  if (pipe(ends) != 0) return 1;
  const pid_t starter = fork();
  if (starter == 0) {
    // A daemon's start: a session of its own, and its starter gone.
    setsid();
    const pid_t daemon = fork();
    if (daemon == 0) {
      for (;;) pause();
    }
    if (write(ends[1], &daemon, sizeof daemon) != sizeof daemon) _exit(1);
    _exit(0);
  }
  pid_t daemon = 0;
  if (starter < 0 || read(ends[0], &daemon, sizeof daemon) != sizeof daemon) return 1;
  waitpid(starter, nullptr, 0);
  const std::string temporary = std::filesystem::temp_directory_path().string();
  std::string folder = temporary + "/probe.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return 1;
  std::ofstream(argv[1]) << temporary << "\n" << folder << "\n" << daemon << "\n";
  std::printf("probe: printed before the abort\n");
  std::abort();
}
