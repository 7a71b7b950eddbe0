#include "os/file.h"

#include <algorithm>
#include <utility>

#include "os/kill_point.h"
#include "os/win/windows.h"

namespace kelm::os {
namespace {

std::unexpected<Error> failLastError(std::string_view op, const std::string& path) {
  return win::failWin(std::string(op) + " " + path);
}

HANDLE toHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Result<std::intptr_t> openHandle(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileW(win::wide(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failLastError("open", path);
  return reinterpret_cast<std::intptr_t>(h);
}

}  // namespace

Result<File> File::openRead(std::string_view path) {
  std::string p(path);
  auto handle = openHandle(p, GENERIC_READ, OPEN_EXISTING);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<File> File::create(std::string_view path) {
  killPoint("create", path);
  std::string p(path);
  auto handle = openHandle(p, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<std::size_t> File::read(std::span<char> buffer) {
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  DWORD got = 0;
  if (!ReadFile(toHandle(handle_), buffer.data(), want, &got, nullptr)) return failLastError("read", path_);
  return got;
}

Result<> File::write(std::string_view bytes) {
  killPoint("write", path_);
  while (!bytes.empty()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    DWORD put = 0;
    if (!WriteFile(toHandle(handle_), bytes.data(), want, &put, nullptr)) return failLastError("write", path_);
    bytes.remove_prefix(put);
  }
  return {};
}

Result<> File::close() {
  if (handle_ == kClosed) return {};
  if (!CloseHandle(toHandle(std::exchange(handle_, kClosed)))) return failLastError("close", path_);
  return {};
}

}  // namespace kelm::os
