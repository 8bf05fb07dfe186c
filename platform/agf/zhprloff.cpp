// zhprloff: the framework's history roll-off program.
//   zhprloff [options] -o ARCHIVE HISTORY-FILE
// Appends the records of HISTORY-FILE to ARCHIVE, then empties HISTORY-FILE.
// Exit status 0 on success, 1 on a usage or file error. Options other than -o
// (and --help) are accepted and have no effect here.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

const char kUsage[] = "usage: zhprloff [options] -o ARCHIVE HISTORY-FILE\n";
const char kHelp[] =
    "\n"
    "The framework's history roll-off program. It appends the records of the\n"
    "history file HISTORY-FILE to the archive file ARCHIVE (created when it is\n"
    "missing), then empties HISTORY-FILE, so that the program writing it starts\n"
    "again from an empty file. The queue-manager agent runs it when its event\n"
    "log is full (SET EVENTLOG SIZE), with the archive of SET EVENTLOG\n"
    "ARCHIVEFILE (else the event log's name followed by \".arc\") and the options\n"
    "of SET EVENTLOG ARCHIVEOPTS.\n"
    "\n"
    "options:\n"
    "  -o ARCHIVE   the archive file\n"
    "  -h, --help   this text\n"
    "Other options are accepted and have no effect.\n"
    "\n"
    "Exit status 0 on success, 1 on a usage or file error (the history file is\n"
    "then left as it was).\n";

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  const char* input = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage << kHelp;
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) break;
      output = argv[++i];
    } else if (argv[i][0] != '-') {
      input = argv[i];
    }
  }
  if (output == nullptr || input == nullptr) {
    std::cerr << kUsage << "zhprloff --help explains the program.\n";
    return 1;
  }
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::cerr << "zhprloff: cannot read " << input << "\n";
    return 1;
  }
  std::ofstream out(output, std::ios::binary | std::ios::app);
  if (!out) {
    std::cerr << "zhprloff: cannot write " << output << "\n";
    return 1;
  }
  // An empty history file has nothing to append (inserting an empty stream
  // buffer would mark the output as failed).
  if (in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf();
  out.flush();
  if (!out) return 1;
  in.close();
  std::ofstream truncate(input, std::ios::binary | std::ios::trunc);
  return truncate ? 0 : 1;
}
