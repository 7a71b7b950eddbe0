// One operation of the launcher on its own, for the end-to-end tests (built with live kill points):
//   kelm_ops.exe php <install folder> <address> <sha256>  PHP provisioning from that address, pinned
//                                                         to that digest (the launcher's are fixed
//                                                         at build time; the per-user folders
//                                                         from the environment)
//   kelm_ops.exe unzip <archive> <destination>            the whole archive
//   kelm_ops.exe unzip-into <archive> <destination>       as an update package
// Prints the result (php: the path of php.exe) and ends with 0, or prints the failure and ends with 1.
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view op = argc >= 2 ? argv[1] : "";
  if (op == "php" && argc == 5) return finish(kelm::ensurePHP(kelm::layoutOf(argv[2]), kelm::PhpArchive{argv[3], argv[4]}));
  if (op == "unzip" && argc == 4) return finish(done(kelm::unzip(argv[2], argv[3])));
  if (op == "unzip-into" && argc == 4) return finish(done(kelm::unzipInto(argv[2], argv[3])));
  std::fputs("usage: kelm_ops php <install folder> <address> <sha256> | unzip|unzip-into <path> <destination>\n",
             stderr);
  return 2;
}
