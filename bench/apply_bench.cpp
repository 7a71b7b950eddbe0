// Applies a staged update to an install folder the way the installing run does, for timing
// against `cp -r` by bench/run-apply.sh.
//   apply_bench apply INSTALL STAGED   keeps the installed version, then copies STAGED/app over
//                                      INSTALL/app (applyStagedFiles)
//   apply_bench keep INSTALL           only the keeping of the installed version (keepPrevious)
// The per-user folder is LOCALAPPDATA's; the script points it at a folder of its own.
#include <cstdio>
#include <string>

#include "launcher/layout.h"
#include "launcher/update/apply.h"
#include "launcher/update/keep.h"

namespace {

int report(const kelm::Result<>& done) {
  if (done) return 0;
  std::fprintf(stderr, "%s\n", done.error().message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "apply" && argc == 4) return report(kelm::applyStagedFiles(kelm::layoutOf(argv[2]), argv[3]));
  if (mode == "keep" && argc == 3) return report(kelm::keepPrevious(kelm::layoutOf(argv[2])));
  std::fprintf(stderr, "usage: apply_bench apply INSTALL STAGED | apply_bench keep INSTALL\n");
  return 64;
}
