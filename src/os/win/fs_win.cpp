#include "os/fs.h"

#include <algorithm>
#include <mutex>

#include "os/fs_internal.h"
#include "os/kill_point.h"
#include "os/win/windows_internal.h"

namespace kelm::os {

namespace {

// Windows writes through an append-only handle at the end of the file as one step. Wine emulates
// it with a size query and a positioned write, so two threads appending at once could overwrite
// each other's line there; our own threads therefore take turns (a short wait on Windows).
std::mutex appendTurn;

DWORD attributesOf(std::string_view path) { return ::GetFileAttributesW(win::widePath(path).c_str()); }

// Removes a folder that holds nothing, or a link to a folder as the link.
Result<> removeEmptyFolder(std::string_view path) {
  const std::wstring name = win::widePath(path);
  if (!win::retryWhileHeld([&] { return ::RemoveDirectoryW(name.c_str()) != 0; }))
    return win::failWin("cannot delete " + std::string(path));
  return {};
}

}  // namespace

Result<EntryKind> entryKind(std::string_view path) {
  const DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    if (win::isMissing(code)) return EntryKind::missing;
    return win::failWin("cannot examine " + std::string(path), code);
  }
  // Junctions, mount points and symbolic links alike: whatever a reparse point leads to is not ours.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::folder : EntryKind::file;
}

bool pathExists(std::string_view path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool isDirectory(std::string_view path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isRegularFile(std::string_view path) {
  const DWORD attributes = attributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Result<std::vector<std::string>> listFolder(std::string_view path) {
  const std::string pattern = std::string(path) + "\\*";
  WIN32_FIND_DATAW found{};
  HANDLE search =
      ::FindFirstFileExW(win::widePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return win::failWin("cannot list " + std::string(path));
  std::vector<std::string> names;
  DWORD code = ERROR_SUCCESS;
  while (code == ERROR_SUCCESS) {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::narrow(name));
    if (!::FindNextFileW(search, &found)) code = ::GetLastError();
  }
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return win::failWin("cannot list " + std::string(path), code);
  std::sort(names.begin(), names.end());
  return names;
}

Result<> makeFolder(std::string_view path) {
  if (::CreateDirectoryW(win::widePath(path).c_str(), nullptr)) return {};
  const DWORD code = ::GetLastError();
  if (code == ERROR_ALREADY_EXISTS && isDirectory(path)) return {};
  return win::failWin("cannot create folder " + std::string(path), code);
}

Result<> removeFile(std::string_view path) {
  killPoint("delete", path);
  const std::wstring name = win::widePath(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A link to a folder is a folder entry: RemoveDirectoryW removes the link, not its target.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return removeEmptyFolder(path);
    return fail("cannot delete " + std::string(path) + ": a folder");
  }
  // Deleting a read-only file is refused; the files of the app are ours to delete whatever their flag.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    (void)::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!win::retryWhileHeld([&] { return ::DeleteFileW(name.c_str()) != 0; }))
    return win::failWin("cannot delete " + std::string(path));
  return {};
}

Result<> renamePath(std::string_view from, std::string_view to) {
  killPoint("rename", from);
  const std::wstring source = win::widePath(from);
  const std::wstring target = win::widePath(to);
  if (!win::retryWhileHeld(
          [&] { return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0; }))
    return win::failWin("cannot rename " + std::string(from) + " to " + std::string(to));
  return {};
}

Result<> linkFile(std::string_view existing, std::string_view link) {
  killPoint("link", link);
  const std::wstring source = win::widePath(existing);
  const std::wstring name = win::widePath(link);
  if (!win::retryWhileHeld([&] { return ::CreateHardLinkW(name.c_str(), source.c_str(), nullptr) != 0; }))
    return win::failWin("cannot link " + std::string(link) + " to " + std::string(existing));
  return {};
}

Result<> replaceRunningFile(std::string_view from, std::string_view to, std::string_view side) {
  if (entryKind(to).value_or(EntryKind::file) == EntryKind::missing) return renamePath(from, to);
  if (pathExists(side)) {
    if (auto removed = removeFile(side); !removed) return removed;
  }
  // A running program's file cannot be replaced or deleted, but it can be renamed.
  if (auto aside = renamePath(to, side); !aside) return aside;
  if (auto placed = renamePath(from, to); !placed) {
    (void)renamePath(side, to);
    return placed;
  }
  // Deleted at the next restart; only administrators may ask, and otherwise the next run that
  // places a file here deletes it.
  (void)::MoveFileExW(win::widePath(side).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return {};
}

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
