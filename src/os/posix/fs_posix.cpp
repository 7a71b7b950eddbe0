#include "os/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix/posix_internal.h"

namespace kelm::os {

Result<int> openForAppend(std::string_view path) {
  const std::string name(path);
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return failErrno("cannot open " + name, errno);
  return fd;
}

Result<> appendFile(std::string_view path, std::string_view bytes) {
  auto fd = openForAppend(path);
  if (!fd) return std::unexpected(fd.error());
  // One write, so that a line never mixes with another writer's.
  const ssize_t written = ::write(*fd, bytes.data(), bytes.size());
  const int writeError = errno;
  ::close(*fd);
  if (written < 0) return failErrno("cannot write " + std::string(path), writeError);
  if (static_cast<std::size_t>(written) != bytes.size()) return fail("cannot write " + std::string(path) + ": short write");
  return {};
}

}  // namespace kelm::os
