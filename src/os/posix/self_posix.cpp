/*
 * Takes the program's own path from the link the kernel keeps under /proc and copies the arguments
 * into strings.
 */
#include "os/self.h"

#include <system_error>

#include "os/fs.h"

namespace kelm::os {

Result<std::string> executablePath() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot read /proc/self/exe: " + ec.message());
  return utf8Path(path);
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name; an argc of 0 or 1 gives an empty list.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

void hardenProcess() {}

}  // namespace kelm::os
