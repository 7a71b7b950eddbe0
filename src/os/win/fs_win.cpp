#include "os/fs.h"

#include <mutex>

#include "os/win/windows_internal.h"

namespace kelm::os {

namespace {

// Windows writes through an append-only handle at the end of the file as one step. Wine emulates
// it with a size query and a positioned write, so two threads appending at once could overwrite
// each other's line there; our own threads therefore take turns (a short wait on Windows).
std::mutex appendTurn;

}  // namespace

Result<> appendFile(std::string_view path, std::string_view bytes) {
  if (bytes.size() > MAXDWORD) return fail("cannot write " + std::string(path) + ": too large");
  auto file = win::openForAppend(path);
  if (!file) return std::unexpected(file.error());
  DWORD written = 0;
  {
    const std::lock_guard turn(appendTurn);
    if (!::WriteFile(file->get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return win::failWin("cannot write " + std::string(path));
  }
  if (written != bytes.size()) return fail("cannot write " + std::string(path) + ": short write");
  return {};
}

}  // namespace kelm::os
