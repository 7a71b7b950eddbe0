// One operation of the launcher on its own, for the end-to-end tests (built with live kill points):
//   kelm_ops.exe php <install folder> <address> <sha256> [<size>]
//                                   PHP provisioning from that address, pinned to that digest and
//                                   size (the launcher's are fixed at build time; the per-user
//                                   folders from the environment)
//   kelm_ops.exe unzip <archive> <destination> [<max bytes> <max ratio>]
//                                   the whole archive, within the launcher's limits or these
//   kelm_ops.exe unzip-into <archive> <destination>       as an update package
// Prints the result (php: the path of php.exe) and ends with 0, or prints the failure and ends with 1.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/extract.h"
#include "launcher/php_runtime.h"

namespace {

int finish(const kelm::Result<std::string>& result) {
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", result->c_str());
  return 0;
}

kelm::Result<std::string> done(const kelm::Result<>& result) {
  if (!result) return std::unexpected(result.error());
  return std::string("ok");
}

std::uint64_t number(const char* text) { return std::strtoull(text, nullptr, 10); }

}  // namespace

int main(int argc, char** argv) {
  const std::string_view op = argc >= 2 ? argv[1] : "";
  if (op == "php" && (argc == 5 || argc == 6)) {
    kelm::PhpArchive archive{argv[3], argv[4]};
    if (argc == 6) archive.size = number(argv[5]);
    return finish(kelm::ensurePHP(kelm::layoutOf(argv[2]), archive));
  }
  if (op == "unzip" && argc == 4) return finish(done(kelm::unzip(argv[2], argv[3])));
  if (op == "unzip" && argc == 6) {
    return finish(done(kelm::unzip(argv[2], argv[3], kelm::ExtractLimits{number(argv[4]), number(argv[5])})));
  }
  if (op == "unzip-into" && argc == 4) return finish(done(kelm::unzipInto(argv[2], argv[3])));
  std::fputs(
      "usage: kelm_ops php <install folder> <address> <sha256> [<size>] | unzip <path> <destination> "
      "[<max bytes> <max ratio>] | unzip-into <path> <destination>\n",
      stderr);
  return 2;
}
