/*
 * Tells whether a path is a symbolic link or holds one at any depth, walking down the folders and
 * stopping at the first link or failure.
 */
#include "os/links.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

#include "base/path.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {

Result<bool> treeHasLink(std::string_view path) {
  const std::string p(path);
  struct stat st {};
  // lstat examines the link itself, where stat would follow it and hide it.
  if (::lstat(p.c_str(), &st) != 0) return failErrno(p, errno);
  if (S_ISLNK(st.st_mode)) return true;
  if (!S_ISDIR(st.st_mode)) return false;
  DIR* dir = ::opendir(p.c_str());
  if (!dir) return failErrno(p, errno);
  Result<bool> found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    found = treeHasLink(joinPath(p, name));
    if (!found || *found) break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace kelm::os
