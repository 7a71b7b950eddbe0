// Files and trees on UTF-8 paths: the only place that touches the file system. Folders are created
// with all missing parents (0755 on POSIX); files are created or truncated as ordinary writable
// files (0666 before the umask).
//
// Links are never followed when removing or copying: a symbolic link, and on Windows every reparse
// point (junction, mount point, symbolic link), is removed as the link itself and never descended
// into, so a link inside a tree cannot make a removal or a copy reach what it points to. That holds
// at the destination of a copy too: a link where a file or folder of the copy is to go is removed
// and replaced, never written through.
//
// On Windows, removing, renaming and replacing a file is retried for about 2 s while another
// program (a virus scanner, an indexer) holds it (sharing or access-denied errors only), and
// absolute paths longer than the system's limit are passed in their long form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm::os {

// A file being placed is written under its name with this suffix, then renamed.
inline constexpr std::string_view kPartialSuffix = ".partial";

// The one place where a UTF-8 path becomes a std::filesystem::path.
std::filesystem::path fsPath(std::string_view utf8);
// And back: the path's text as UTF-8.
std::string utf8Path(const std::filesystem::path& path);

// What the name itself is; a link is not followed.
enum class EntryKind { missing, file, folder, link };
Result<EntryKind> entryKind(std::string_view path);

// Any directory entry of that name (file, folder, link).
bool pathExists(std::string_view path);
// An existing folder, links followed; false for a file, a missing path or one that cannot be examined.
bool isDirectory(std::string_view path);
bool isRegularFile(std::string_view path);

// The size in bytes of the file at the path (links followed).
Result<std::uint64_t> fileSize(std::string_view path);

// When the file or folder (links followed) was last changed: seconds since 1970 (UTC).
Result<std::int64_t> modifiedTime(std::string_view path);

// The names of the folder's entries (without "." and ".."), sorted by their bytes.
Result<std::vector<std::string>> listFolder(std::string_view path);

Result<> createDirs(std::string_view path);
// The file's bytes; a file longer than maxBytes is refused. Only a regular file is read (opening
// one never waits, whatever stands at the path: File::openRead).
Result<std::string> readFile(std::string_view path, std::size_t maxBytes = SIZE_MAX);
Result<> writeFile(std::string_view path, std::string_view bytes);
// Fills a file under its partial name.
using FillPartial = std::function<Result<>(const std::string& partial)>;
// Puts the whole partial file in the place of `path`.
using PlacePartial = std::function<Result<>(const std::string& partial, std::string_view path)>;
// Makes the file at `path` whole or not at all: `fill` writes PATH.partial (kPartialSuffix), which
// then takes the path's place, renamed over it or put there by `place` when one is given. A reader
// sees the old bytes or all of the new ones, never a part, and a start after an interruption finds
// at most a partial file, never a part under the real name. A failure of either step removes the
// partial file; the path is left as it was (by `place` too, as far as its own contract goes).
Result<> writeFileAtomic(std::string_view path, const FillPartial& fill, const PlacePartial& place = {});
// The same with these bytes.
Result<> writeFileAtomic(std::string_view path, std::string_view bytes);
// Opens for appending (creating if absent), writes the bytes with one write, closes.
Result<> appendFile(std::string_view path, std::string_view bytes);
// Removes a file or a link (never what the link points to); a missing path is a failure.
Result<> removeFile(std::string_view path);
// Removes the tree, links inside it removed as links; a missing path is no failure. Each folder is
// opened without following a link and its entries are deleted through that open folder (POSIX:
// openat/unlinkat with O_NOFOLLOW; Windows: handles opened with FILE_FLAG_OPEN_REPARSE_POINT and
// deleted by FileDispositionInfo), so a folder swapped for a link while the removal runs never
// makes it delete anything outside the tree.
Result<> removeAll(std::string_view path);
// Removes every entry of the folder (each as removeAll does) whose name `kept` does not take; the
// first failure is returned once every entry was tried. A folder that cannot be listed fails.
Result<> removeAllBut(std::string_view folder, const std::function<bool(std::string_view name)>& kept);
// Renames a file or a folder; an existing file at `to` is replaced.
Result<> renamePath(std::string_view from, std::string_view to);
// Puts the file `from` in the place of `to`, which may be the file of a running program, by
// renaming; `from` must lie in the same folder. POSIX gives `from` the permissions of `to` and renames
// it over `to`. Windows cannot replace a
// running program's file, but can rename it: `to` becomes `side` (an older file of that name is
// removed first), `from` becomes `to`, and the system is asked to delete `side` at the next restart
// (only administrators may ask; a refusal is ignored). A failure of the second rename renames
// `side` back. `side` is unused on POSIX.
Result<> replaceRunningFile(std::string_view from, std::string_view to, std::string_view side);

// Gives the file `existing` a second name `link` in the same volume (a hard link): both names are
// the one file, its bytes and permissions. An existing `link` is a failure.
Result<> linkFile(std::string_view existing, std::string_view link);

// Copies the bytes of src into dst (created or truncated; time stamps, attributes and permissions
// are not carried over; a link at dst is replaced, never written through). The parent folder of dst is created first,
// even when src cannot be opened. A failure while copying wins over a failure to close dst; a partial dst stays.
Result<> copyFile(std::string_view src, std::string_view dst);

// Chooses the entries of a tree's top level by name.
using TopLevelRule = std::function<bool(const std::string& name)>;
// Copies the folder's files and folders into destination (created when missing), in name order;
// links are left out. `take`, when given, chooses the top-level entries. Stops at the first failure,
// leaving what was copied so far.
Result<> copyTree(std::string_view source, std::string_view destination, const TopLevelRule& take = {});

}  // namespace kelm::os
