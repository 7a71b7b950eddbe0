#include "os/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/fs_internal.h"
#include "os/kill_point.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {

namespace {

bool statOf(std::string_view path, struct stat& st, bool followLinks) {
  const std::string name(path);
  return (followLinks ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st)) == 0;
}

}  // namespace

Result<EntryKind> entryKind(std::string_view path) {
  struct stat st {};
  if (!statOf(path, st, false)) {
    // ENOTDIR also means missing: for "a/b" where "a" is a plain file, nothing can exist below it.
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
    return failErrno("cannot examine " + std::string(path), errno);
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::link;
  return S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::file;
}

// Does not follow links, so a link whose target is gone still exists here, while isDirectory() and
// isRegularFile() say no to it.
bool pathExists(std::string_view path) {
  struct stat st {};
  return statOf(path, st, false);
}

bool isDirectory(std::string_view path) {
  struct stat st {};
  return statOf(path, st, true) && S_ISDIR(st.st_mode);
}

bool isRegularFile(std::string_view path) {
  struct stat st {};
  return statOf(path, st, true) && S_ISREG(st.st_mode);
}

// `folder` stays open and remains the caller's. The copy shares its read position, so the listing
// starts where `folder` stands.
Result<std::vector<std::string>> listOpenFolder(int folder, const std::string& path) {
  // readdir closes what it reads: it gets a descriptor of its own.
  const int copy = ::dup(folder);
  if (copy < 0) return failErrno("cannot list " + path, errno);
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int code = errno;
    ::close(copy);
    return failErrno("cannot list " + path, code);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared first.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.emplace_back(entryName);
  }
  // Kept before closedir, which may change errno.
  const int readError = errno;
  ::closedir(dir);
  if (readError != 0) return failErrno("cannot list " + path, readError);
  // The system gives names in no set order; sorting by bytes makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

Result<std::vector<std::string>> listFolder(std::string_view path) {
  const std::string name(path);
  const int folder = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return failErrno("cannot list " + name, errno);
  auto names = listOpenFolder(folder, name);
  ::close(folder);
  return names;
}

Result<> makeFolder(std::string_view path) {
  const std::string name(path);
  // A folder already there, or a link to one, counts as success. The parent must exist, since
  // mkdir makes one level.
  if (::mkdir(name.c_str(), 0755) == 0 || (errno == EEXIST && isDirectory(path))) return {};
  return failErrno("cannot create folder " + name, errno);
}

Result<> removeFile(std::string_view path) {
  killPoint("delete", path);
  const std::string name(path);
  // Removes a link itself, not its target, and fails on a folder.
  if (::unlink(name.c_str()) != 0) return failErrno("cannot delete " + name, errno);
  return {};
}

Result<> renamePath(std::string_view from, std::string_view to) {
  killPoint("rename", from);
  const std::string source(from);
  const std::string target(to);
  // Replaces an existing file at the target in one step; fails across file systems.
  if (::rename(source.c_str(), target.c_str()) != 0)
    return failErrno("cannot rename " + source + " to " + target, errno);
  return {};
}

Result<> linkFile(std::string_view existing, std::string_view link) {
  killPoint("link", link);
  const std::string source(existing);
  const std::string name(link);
  if (::link(source.c_str(), name.c_str()) != 0) return failErrno("cannot link " + name + " to " + source, errno);
  return {};
}

Result<> replaceRunningFile(std::string_view from, std::string_view to, std::string_view) {
  // The new file runs as the old one did: it takes the old one's permissions (a copy has none to
  // run). A running program's file may be renamed over: the program keeps the file it started from.
  struct stat st {};
  if (statOf(to, st, false) && S_ISREG(st.st_mode)) {
    const std::string name(from);
    // The mask drops the file type: 0100755 becomes 0755. Done before the rename, so the new file
    // can already run when it appears under the old name.
    if (::chmod(name.c_str(), st.st_mode & 07777) != 0) return failErrno("cannot change " + name, errno);
  }
  return renamePath(from, to);
}

Result<int> openForAppend(std::string_view path) {
  const std::string name(path);
  // O_APPEND moves to the end of the file at each write, whatever others have added meanwhile. The
  // caller must close the descriptor.
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return failErrno("cannot open " + name, errno);
  return fd;
}

Result<> appendFile(std::string_view path, std::string_view bytes) {
  auto fd = openForAppend(path);
  if (!fd) return std::unexpected(fd.error());
  // One write, so that a line never mixes with another writer's.
  const ssize_t written = ::write(*fd, bytes.data(), bytes.size());
  // Kept before close, which may overwrite errno.
  const int writeError = errno;
  ::close(*fd);
  if (written < 0) return failErrno("cannot write " + std::string(path), writeError);
  // Part of the bytes is then already in the file; the rest is not tried again.
  if (static_cast<std::size_t>(written) != bytes.size())
    return fail("cannot write " + std::string(path) + ": short write");
  return {};
}

}  // namespace kelm::os
