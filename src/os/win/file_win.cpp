#include "os/file.h"

#include <algorithm>
#include <utility>

#include "os/fs.h"
#include "os/kill_point.h"
#include "os/win/windows_internal.h"

namespace kelm::os {
namespace {

std::unexpected<Error> failLastError(std::string_view op, const std::string& path) {
  return win::failWin(std::string(op) + " " + path);
}

HANDLE toHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Result<std::intptr_t> openHandle(const std::string& path, DWORD access, DWORD disposition) {
  const std::wstring name = win::widePath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  const auto open = [&] {
    // Sharing all three ways lets others read, write, rename or delete the file while this handle
    // is open.
    h = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
  };
  // Replacing a file waits for a scanner that holds it; a file that is only read is taken as it is.
  const bool opened = disposition == CREATE_ALWAYS ? win::retryWhileHeld(open) : open();
  if (!opened) return failLastError("open", path);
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
  // A link where the file is to be is deleted as the link: CreateFileW would write through it.
  const DWORD attributes = ::GetFileAttributesW(win::widePath(p).c_str());
  // The invalid value has all bits set, so it must be ruled out before the link bit is tested.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (auto removed = removeFile(path); !removed) return std::unexpected(removed.error());
  }
  auto handle = openHandle(p, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<File> File::createNew(std::string_view path) {
  killPoint("create", path);
  std::string p(path);
  auto handle = openHandle(p, GENERIC_WRITE, CREATE_NEW);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<File> File::openAppend(std::string_view path) {
  std::string p(path);
  const DWORD attributes = ::GetFileAttributesW(win::widePath(p).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return fail(ErrorKind::refused, "open " + p + ": a link");
  auto handle = openHandle(p, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  if (!handle) return std::unexpected(handle.error());
  File file(*handle, std::move(p));
  if (!SetFilePointerEx(toHandle(file.handle_), LARGE_INTEGER{}, nullptr, FILE_END))
    return failLastError("seek", file.path_);
  return file;
}

Result<std::size_t> File::read(std::span<char> buffer) {
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
  DWORD got = 0;
  if (!ReadFile(toHandle(handle_), buffer.data(), want, &got, nullptr)) return failLastError("read", path_);
  // Zero means the end of the file, or an empty buffer.
  return got;
}

Result<> File::readAt(std::uint64_t offset, std::span<char> bytes) {
  while (!bytes.empty()) {
    OVERLAPPED at{};
    // The offset is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    DWORD got = 0;
    // With an explicit offset, reading at the end fails with ERROR_HANDLE_EOF; it is let through
    // so that the check below reports it.
    if (!ReadFile(toHandle(handle_), bytes.data(), want, &got, &at) && GetLastError() != ERROR_HANDLE_EOF)
      return failLastError("read", path_);
    if (got == 0) return fail("read " + path_ + ": unexpected end of file");
    bytes = bytes.subspan(got);
    offset += got;
  }
  return {};
}

Result<std::uint64_t> File::size() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(toHandle(handle_), &size)) return failLastError("size of", path_);
  return static_cast<std::uint64_t>(size.QuadPart);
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
  // The member is marked closed before the result is known, so a second close never passes on a
  // stale handle.
  if (!CloseHandle(toHandle(std::exchange(handle_, kClosed)))) return failLastError("close", path_);
  return {};
}

}  // namespace kelm::os
