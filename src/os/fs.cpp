#include "os/fs.h"

#include <array>

#include "base/path.h"
#include "os/file.h"
#include "os/fs_internal.h"
#include "os/kill_point.h"

namespace kelm::os {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

// All bytes of `in` into `out`.
Result<> copyBytes(File& in, File& out) {
  // The buffer is reused for every piece: with full reads, 150000 bytes go over as 65536, 65536
  // and 18928, and the read of 0 ends the loop.
  std::array<char, kChunkSize> buffer;
  for (;;) {
    auto n = in.read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    if (auto written = out.write(std::string_view(buffer.data(), *n)); !written) return written;
  }
}

}  // namespace

std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Result<std::uint64_t> fileSize(std::string_view path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fsPath(path), error);
  if (error)
    return fail(error == std::errc::no_such_file_or_directory ? ErrorKind::notFound : ErrorKind::other,
                "size of " + std::string(path) + ": " + error.message());
  return static_cast<std::uint64_t>(size);
}

Result<std::int64_t> modifiedTime(std::string_view path) {
  std::error_code error;
  const auto time = std::filesystem::last_write_time(fsPath(path), error);
  if (error) return fail(ErrorKind::io, "time of " + std::string(path) + ": " + error.message());
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

Result<> createDirs(std::string_view path) {
  if (isDirectory(path)) return {};
  killPoint("create folder", path);
  const std::string parent = parentPath(path);
  // A root is its own parent, which ends the recursion. For a/b/c with only a present, a/b is made
  // first, then a/b/c.
  if (parent != cleanPath(path)) {
    if (auto created = createDirs(parent); !created) return created;
  }
  return makeFolder(path);
}

Result<std::string> readFile(std::string_view path, std::size_t maxBytes) {
  auto file = File::openRead(path);
  if (!file) return std::unexpected(file.error());
  std::string bytes;
  std::array<char, kChunkSize> buffer;
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return bytes;
    if (*n > maxBytes - bytes.size()) return fail("cannot read " + std::string(path) + ": larger than expected");
    bytes.append(buffer.data(), *n);
  }
}

Result<> writeFile(std::string_view path, std::string_view bytes) {
  auto file = File::create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  // Closing here instead of in the destructor lets a failure that shows only at the close reach
  // the caller.
  return file->close();
}

Result<> writeFileAtomic(std::string_view path, const FillPartial& fill, const PlacePartial& place) {
  const std::string partial = std::string(path) + std::string(kPartialSuffix);
  auto done = fill(partial);
  // Runs only after a successful fill, so a half-written partial never takes the place of the real
  // file.
  if (done) done = place ? place(partial, path) : renamePath(partial, path);
  if (!done) (void)removeFile(partial);  // the write's failure is what counts; a later write starts afresh
  return done;
}

Result<> writeFileAtomic(std::string_view path, std::string_view bytes) {
  return writeFileAtomic(path, [bytes](const std::string& partial) { return writeFile(partial, bytes); });
}

namespace {

// copyFile into a folder that is there.
Result<> copyFileHere(std::string_view src, std::string_view dst) {
  auto in = File::openRead(src);
  if (!in) return std::unexpected(in.error());
  auto out = File::create(dst);
  if (!out) return std::unexpected(out.error());  // in is closed on the way out
  auto copied = copyBytes(*in, *out);
  auto closed = out->close();
  (void)in->close();  // closing a file that was only read loses nothing
  if (!copied) return copied;
  return closed;
}

}  // namespace

Result<> copyFile(std::string_view src, std::string_view dst) {
  (void)createDirs(parentPath(dst));  // a failure shows when dst is opened
  return copyFileHere(src, dst);
}

Result<> removeAllBut(std::string_view folder, const std::function<bool(std::string_view name)>& kept) {
  const auto names = listFolder(folder);
  if (!names) return std::unexpected(names.error());
  Result<> removed;
  for (const std::string& name : *names) {
    if (kept(name)) continue;
    if (auto r = removeAll(joinPath(folder, name)); !r && removed) removed = r;
  }
  return removed;
}

Result<> copyTree(std::string_view source, std::string_view destination, const TopLevelRule& take) {
  // A link where the folder is to go would lead the copy elsewhere: it goes, and a folder comes.
  if (entryKind(destination).value_or(EntryKind::missing) == EntryKind::link) {
    if (auto removed = removeFile(destination); !removed) return removed;
  }
  if (auto created = createDirs(destination); !created) return created;
  auto names = listFolder(source);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    if (take && !take(name)) continue;
    const std::string from = joinPath(source, name);
    const std::string to = joinPath(destination, name);
    auto kind = entryKind(from);
    if (!kind) return std::unexpected(kind.error());
    Result<> copied;
    if (*kind == EntryKind::folder)
      copied = copyTree(from, to);
    else if (*kind == EntryKind::file)
      copied = copyFileHere(from, to);  // the folder was made above
    if (!copied) return copied;
  }
  return {};
}

}  // namespace kelm::os
