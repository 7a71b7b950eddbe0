// Applies a staged update to an install folder the way the installing run does, for timing
// against `cp -r` by bench/run-apply.sh. Built with the signed test build's key.
//   apply_bench apply INSTALL STAGED   writes STAGED/app whole into INSTALL and switches to it
//                                      (applyStagedFiles, the direct path)
//   apply_bench keyed INSTALL STAGED   the path with a key (applyStagedUpdate): STAGED's signed
//                                      manifest verified, its package copied into the
//                                      administrators' folder, checked by digest and unpacked
//                                      there, then installed from there
//   apply_bench undo INSTALL           the switch back to the kept version (undoSwitch)
// The per-user folder is LOCALAPPDATA's; the script points it at a folder of its own.
#include <cstdio>
#include <string>

#include "launcher/layout.h"
#include "launcher/update/apply.h"
#include "launcher/update/switch.h"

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
  if (mode == "keyed" && argc == 4) return report(kelm::applyStagedUpdate(kelm::layoutOf(argv[2]), argv[3]));
  if (mode == "undo" && argc == 3) return report(kelm::undoSwitch(kelm::layoutOf(argv[2]), "bench"));
  std::fprintf(stderr, "usage: apply_bench apply|keyed INSTALL STAGED | apply_bench undo INSTALL\n");
  return 64;
}
