#include "os/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/path.h"
#include "os/fs.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {

Result<> createAdminOnlyDir(std::string_view path) {
  const std::string p(path);
  // An existing folder is a failure (EEXIST), and missing parents are not created.
  if (::mkdir(p.c_str(), 0700) != 0) return failErrno(p, errno);
  return {};
}

Result<> createRunScriptDir(std::string_view path) {
  // mkdir never follows a link and fails on any existing entry; the umask can only take rights away.
  const std::string p(path);
  if (::mkdir(p.c_str(), 0700) != 0) return failErrno("cannot create folder " + p, errno);
  return {};
}

Result<> claimUserDir(std::string_view path) {
  const std::string p(path);
  if (auto parent = createDirs(parentPath(path)); !parent) return parent;
  const bool made = ::mkdir(p.c_str(), 0700) == 0;
  // EEXIST is no failure yet: the checks below decide whether what is there is acceptable.
  if (!made && errno != EEXIST) return failErrno("cannot create folder " + p, errno);
  // Examined through the open folder, so that what is checked is what is used.
  const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return fail(ErrorKind::refused, p + ": not a folder of its own (a link or a file)");
    return failErrno("cannot open " + p, errno);
  }
  struct stat st {};
  // Starts as success; the first check that fails replaces it, and all outcomes share the one
  // close of fd.
  Result<> claimed;
  if (::fstat(fd, &st) != 0)
    claimed = failErrno("cannot examine " + p, errno);
  else if (st.st_uid != ::geteuid())
    claimed = fail(ErrorKind::refused, p + ": belongs to another account");
  else if (made && ::fchmod(fd, 0700) != 0)  // whatever the umask took away or let through
    claimed = failErrno("cannot restrict " + p, errno);
  else if (!made && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    claimed = fail(ErrorKind::refused, p + ": other accounts may change it");
  ::close(fd);
  return claimed;
}

}  // namespace kelm::os
