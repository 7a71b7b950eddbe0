// Extracts one archive with our unzip, for timing against other tools by bench/run-unzip.sh.
//   unzip_bench ARCHIVE DEST
#include <cstdio>

#include "archive/extract.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: unzip_bench ARCHIVE DEST\n");
    return 2;
  }
  auto r = kelm::unzip(argv[1], argv[2]);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 1;
  }
  return 0;
}
