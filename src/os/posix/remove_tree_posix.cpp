// Removing a tree through open folders: every folder is opened without following a link and its
// entries are examined, opened and deleted relative to that open folder, so no path is looked up
// again after it was checked. A folder that is swapped for a link while the removal runs is opened
// as what it now is (the open refuses a link) and deleted as a link, never descended into.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/path.h"
#include "os/fs.h"
#include "os/kill_point.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Owns a descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// An open that failed because the entry is not a folder (now): a link or a file.
bool notAFolder(int code) { return code == ELOOP || code == ENOTDIR; }

Result<> removeEntry(int parent, const std::string& name, const std::string& path);

// Deletes everything in the open folder.
Result<> emptyFolder(int folder, const std::string& path) {
  killPoint("delete tree", path);
  auto names = listOpenFolder(folder, path);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (auto removed = removeEntry(folder, name, joinPath(path, name)); !removed) return removed;
  }
  return {};
}

Result<> unlinkEntry(int parent, const std::string& name, const std::string& path) {
  killPoint("delete", path);
  if (::unlinkat(parent, name.c_str(), 0) != 0) return failErrno("cannot delete " + path, errno);
  return {};
}

Result<> removeEntry(int parent, const std::string& name, const std::string& path) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};  // gone already
    return failErrno("cannot examine " + path, errno);
  }
  if (!S_ISDIR(st.st_mode)) return unlinkEntry(parent, name, path);
  const Fd folder(::openat(parent, name.c_str(), kFolderFlags));
  if (folder.get() < 0) {
    // Swapped for a link or a file since it was examined: deleted as what it is now.
    if (notAFolder(errno)) return unlinkEntry(parent, name, path);
    if (errno == ENOENT) return {};
    return failErrno("cannot open " + path, errno);
  }
  if (auto emptied = emptyFolder(folder.get(), path); !emptied) return emptied;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return failErrno("cannot delete " + path, errno);
  return {};
}

}  // namespace

Result<> removeAll(std::string_view path) {
  const std::string name(path);
  const Fd folder(::open(name.c_str(), kFolderFlags));
  if (folder.get() < 0) {
    const int code = errno;
    auto kind = entryKind(path);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == EntryKind::missing) return {};
    if (*kind != EntryKind::folder) return removeFile(path);
    return failErrno("cannot open " + name, code);
  }
  if (auto emptied = emptyFolder(folder.get(), name); !emptied) return emptied;
  if (::rmdir(name.c_str()) != 0) return failErrno("cannot delete " + name, errno);
  return {};
}

}  // namespace kelm::os
