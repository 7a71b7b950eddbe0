/*
 * Appends bytes with a single WriteFile on a handle opened for appending, and reports a partial
 * write as an error.
 */
#include "os/fs.h"

#include "os/win/windows.h"

namespace kelm::os {

Result<> appendFile(std::string_view path, std::string_view bytes) {
  // The length parameter of WriteFile is a DWORD; a larger size would be cut off by the cast.
  if (bytes.size() > MAXDWORD) return fail("cannot write " + std::string(path) + ": too large");
  auto file = win::openForAppend(path);
  if (!file) return std::unexpected(file.error());
  DWORD written = 0;
  if (!::WriteFile(file->get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    return win::failWin("cannot write " + std::string(path));
  if (written != bytes.size()) return fail("cannot write " + std::string(path) + ": short write");
  return {};
}

}  // namespace kelm::os
