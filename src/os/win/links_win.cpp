/*
 * Tells whether a path is a reparse point or has one anywhere below it. treeHasLink settles the
 * path itself, then folderHasLink walks the folders depth first and stops at the first link or
 * error.
 */
#include "os/links.h"

#include <string>

#include "base/path.h"
#include "os/win/windows_internal.h"

namespace kelm::os {
namespace {

bool isReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// The entries of a folder that is no reparse point itself.
Result<bool> folderHasLink(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win::wide(joinPath(folder, "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return win::failWin(folder);
  Result<bool> result = false;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (isReparsePoint(found.dwFileAttributes)) {
      result = true;
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      result = folderHasLink(joinPath(folder, win::narrow(name)));
    }
    // Leaves the loop rather than the function, so that the search handle is closed on an error or
    // a find too.
    if (!result || *result) break;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return result;
}

}  // namespace

Result<bool> treeHasLink(std::string_view path) {
  const DWORD attributes = ::GetFileAttributesW(win::wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win::failWin(std::string(path));
  // Tested before the folder bit, as a junction carries both and must not be entered.
  if (isReparsePoint(attributes)) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  return folderHasLink(std::string(path));
}

}  // namespace kelm::os
