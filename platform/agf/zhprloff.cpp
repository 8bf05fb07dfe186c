// zhprloff: the framework's history roll-off program.
//   zhprloff [options] -o OUTPUT INPUT
// Appends the rows of the history file INPUT to the archive OUTPUT, then
// empties INPUT. Exit status 0 on success, 1 on a usage or file error.
// Options other than -o are accepted and have no effect here.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  const char* output = nullptr;
  const char* input = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) break;
      output = argv[++i];
    } else if (argv[i][0] != '-') {
      input = argv[i];
    }
  }
  if (output == nullptr || input == nullptr) {
    std::cerr << "usage: zhprloff [options] -o output input\n";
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
