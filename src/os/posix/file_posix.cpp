#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/kill_point.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {
namespace {

Result<int> openFd(const std::string& path, int flags) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failErrno("open " + path, errno);
  return fd;
}

}  // namespace

Result<File> File::openRead(std::string_view path) {
  std::string p(path);
  // Opened without waiting (a FIFO would wait for a writer), and read only when it is a regular
  // file, which reads the same with O_NONBLOCK.
  auto handle = openFd(p, O_RDONLY | O_NONBLOCK);
  if (!handle) return std::unexpected(handle.error());
  File file(*handle, std::move(p));
  struct stat st {};
  if (::fstat(*handle, &st) != 0) return failErrno("stat " + std::string(path), errno);
  if (!S_ISREG(st.st_mode)) return failErrno("open " + std::string(path), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  return file;
}

Result<File> File::create(std::string_view path) {
  killPoint("create", path);
  std::string p(path);
  // O_NOFOLLOW makes the open fail when the last part of the path is a link, so O_TRUNC cannot
  // empty the link's target.
  constexpr int kFlags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
  auto handle = openFd(p, kFlags);
  struct stat st {};
  // lstat looks at the link itself; a failure with no link there keeps the error of the open.
  if (!handle && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // A link stands where the file is to be: it is replaced, never written through.
    killPoint("delete", path);
    if (::unlink(p.c_str()) != 0) return failErrno("delete " + p, errno);
    handle = openFd(p, kFlags);
  }
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<File> File::createNew(std::string_view path) {
  killPoint("create", path);
  std::string p(path);
  auto handle = openFd(p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

Result<File> File::openAppend(std::string_view path) {
  std::string p(path);
  auto handle = openFd(p, O_RDWR | O_APPEND | O_NOFOLLOW);
  if (!handle) return std::unexpected(handle.error());
  return File(*handle, std::move(p));
}

// May return fewer bytes than the buffer holds; 0 for a non-empty buffer means the end of the
// file.
Result<std::size_t> File::read(std::span<char> buffer) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return failErrno("read " + path_, errno);
  }
}

Result<> File::readAt(std::uint64_t offset, std::span<char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::pread(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failErrno("read " + path_, errno);
    }
    if (n == 0) return fail("read " + path_ + ": unexpected end of file");
    // A short read goes on behind what arrived: 4 of 10 bytes read at offset 100 leave 6 to read
    // at 104.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<std::uint64_t> File::size() {
  struct stat st {};
  if (::fstat(static_cast<int>(handle_), &st) != 0) return failErrno("size of " + path_, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

// Loops because a single write may take just part of the bytes. The whole call counts as one step
// for killPoint().
Result<> File::write(std::string_view bytes) {
  killPoint("write", path_);
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failErrno("write " + path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<> File::close() {
  if (handle_ == kClosed) return {};
  // Marked closed before the call, so that a second close() does nothing, rather than closing a
  // descriptor number reused since.
  int fd = static_cast<int>(std::exchange(handle_, kClosed));
  // The descriptor is gone after close() whatever it returns, so EINTR is not retried.
  if (::close(fd) != 0 && errno != EINTR) return failErrno("close " + path_, errno);
  return {};
}

}  // namespace kelm::os
