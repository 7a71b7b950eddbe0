// Removing a tree through open handles. Every folder is opened as itself (a reparse point is never
// followed), listed through its handle and held open without letting others delete or rename it, so
// the paths below it keep leading into it. Each entry is then opened as itself and compared with
// what the listing said: a folder is descended only when the handle shows the same folder, and an
// entry that is a link, or that changed since the listing, is deleted as a link. Files and folders
// are deleted through their handles.
#include <algorithm>
#include <string>
#include <vector>

#include "base/path.h"
#include "os/fs.h"
#include "os/kill_point.h"
#include "os/win/windows_internal.h"

namespace kelm::os {
namespace {

constexpr std::size_t kListingBytes = 64 * 1024;

// One entry as the listing of its folder showed it.
struct Listed {
  std::string name;
  DWORD attributes = 0;
  LONGLONG id = 0;
};

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Opens the entry itself, for deleting; a folder also for listing, and shared with nobody who
// would delete or rename it.
bool openEntry(const std::string& path, bool folder, win::Handle& handle) {
  const DWORD access =
      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE | (folder ? FILE_LIST_DIRECTORY : 0);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (folder ? 0 : FILE_SHARE_DELETE);
  const std::wstring name = win::widePath(path);
  return win::retryWhileHeld([&] {
    handle.reset(::CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(handle);
  });
}

Result<BY_HANDLE_FILE_INFORMATION> infoOf(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return win::failWin("cannot examine " + path);
  return info;
}

LONGLONG idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

// The entries of the open folder, sorted by name.
Result<std::vector<Listed>> listOpen(HANDLE folder, const std::string& path) {
  std::vector<Listed> entries;
  std::vector<LONGLONG> buffer(kListingBytes / sizeof(LONGLONG));  // aligned for the records
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(kListingBytes))) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      return win::failWin("cannot list " + path, code);
    }
    kind = FileIdBothDirectoryInfo;
    const auto* record = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back({win::narrow(name), info->FileAttributes, info->FileId.QuadPart});
      if (info->NextEntryOffset == 0) break;
      record += info->NextEntryOffset;
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return entries;
}

// Marks the open entry for deletion; it goes when the handle is closed. A read-only file would
// refuse it, and the files of the app are ours to delete whatever their flag.
Result<> deleteOpen(HANDLE handle, DWORD attributes, const std::string& path) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    (void)::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
    return win::failWin("cannot delete " + path);
  return {};
}

Result<> removeFolder(HANDLE folder, DWORD attributes, const std::string& path);

Result<> removeEntry(const Listed& listed, const std::string& path) {
  if (isLink(listed.attributes)) return removeFile(path);  // the link itself, by name
  const bool folder = isFolder(listed.attributes);
  win::Handle handle;
  if (!openEntry(path, folder, handle)) {
    const DWORD code = ::GetLastError();
    if (win::isMissing(code)) return {};  // gone already
    return win::failWin("cannot open " + path, code);
  }
  auto info = infoOf(handle.get(), path);
  if (!info) return std::unexpected(info.error());
  if (isLink(info->dwFileAttributes) || idOf(*info) != listed.id || isFolder(info->dwFileAttributes) != folder) {
    // Not what the listing showed: swapped since. Deleted as a link, never descended into.
    handle.reset();
    return removeFile(path);
  }
  if (folder) return removeFolder(handle.get(), info->dwFileAttributes, path);
  killPoint("delete", path);
  return deleteOpen(handle.get(), info->dwFileAttributes, path);
}

Result<> removeFolder(HANDLE folder, DWORD attributes, const std::string& path) {
  killPoint("delete tree", path);
  auto entries = listOpen(folder, path);
  if (!entries) return std::unexpected(entries.error());
  for (const Listed& entry : *entries) {
    if (auto removed = removeEntry(entry, joinPath(path, entry.name)); !removed) return removed;
  }
  return deleteOpen(folder, attributes, path);
}

}  // namespace

Result<> removeAll(std::string_view path) {
  const std::string name(path);
  auto kind = entryKind(name);
  if (!kind) return std::unexpected(kind.error());
  if (*kind == EntryKind::missing) return {};
  if (*kind != EntryKind::folder) return removeFile(name);
  win::Handle handle;
  if (!openEntry(name, true, handle)) return win::failWin("cannot open " + name);
  auto info = infoOf(handle.get(), name);
  if (!info) return std::unexpected(info.error());
  if (isLink(info->dwFileAttributes) || !isFolder(info->dwFileAttributes)) {
    handle.reset();
    return removeFile(name);
  }
  return removeFolder(handle.get(), info->dwFileAttributes, name);
}

}  // namespace kelm::os
