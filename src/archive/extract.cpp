#include "archive/extract.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "archive/entry_name.h"
#include "archive/zip_reader.h"
#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "os/file.h"
#include "os/fs.h"

namespace kelm {

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;

// Entry names separate folders with "/" or "\\", whichever system made the archive. Both become
// the target's own separator before the name is joined, so one archive yields the same tree on
// Windows and on the POSIX build (where "\\" would otherwise be an ordinary character of a file
// name, and "\\x.txt" or "data\\x" would not be read as folders).
std::string withNativeSeparators(std::string name) {
  const char sep = pathSeparator();
  for (char& c : name)
    if (c == '/' || c == '\\') c = sep;
  return name;
}

// What an update package must leave out, judged by the path the entry would be written to, relative
// to the destination: its top-level "data" folder (exact case) and every SQLite database file
// (".sqlite" in any case). The written path, not the stored name, so that "./data/x" or
// "x.sqlite/." cannot slip past.
bool leftOutOfUpdate(std::string_view relative) {
  const char sep = pathSeparator();
  if (relative == "data" || (relative.starts_with("data") && relative.size() > 4 && relative[4] == sep)) return true;
  return toLower(relative).ends_with(".sqlite");
}

// Both cleaned. A root destination already ends in its separator.
bool isInside(std::string_view target, std::string_view destination) {
  if (target == destination) return true;
  if (!target.starts_with(destination)) return false;
  const char sep = pathSeparator();
  return destination.ends_with(sep) || target[destination.size()] == sep;
}

// The part of an inside target after the destination and its separator ("" for the destination).
std::string_view relativeTo(std::string_view target, std::string_view destination) {
  if (target.size() <= destination.size()) return {};
  const bool rootEndsInSep = destination.ends_with(pathSeparator());
  return target.substr(destination.size() + (rootEndsInSep ? 0 : 1));
}

// The file system, through os/.
class FolderSink final : public ExtractSink {
 public:
  // A failure shows when a file in the folder is opened.
  void makeFolder(const std::string& path) override { (void)os::createDirs(path); }
  Result<> openFile(const std::string& path) override {
    auto created = os::File::create(path);
    if (!created) return std::unexpected(created.error());
    file_ = std::move(*created);
    return {};
  }
  Result<> write(std::string_view bytes) override { return file_->write(bytes); }
  Result<> closeFile() override {
    auto closed = file_->close();
    file_.reset();
    return closed;
  }

 private:
  std::optional<os::File> file_;
};

Result<> writeEntry(ZipArchive& archive, const ZipEntry& entry, const std::string& target, std::vector<char>& buffer,
                    ExtractSink& sink) {
  auto stream = archive.openEntry(entry);
  if (!stream) return std::unexpected(stream.error());
  if (auto opened = sink.openFile(target); !opened) return opened;
  for (;;) {
    auto n = stream->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return sink.closeFile();
    if (auto written = sink.write(std::string_view(buffer.data(), *n)); !written) return written;
  }
}

Result<> extractFile(std::string_view archivePath, std::string_view destination, ExtractVariant variant,
                     const ExtractLimits& limits) {
  auto archive = ZipArchive::open(archivePath);
  if (!archive) return std::unexpected(archive.error());
  FolderSink sink;
  return extractTo(*archive, destination, variant, sink, limits);
}

// Every file entry counts, also one the rules skip: an archive is refused as a whole. Sums
// saturate, so no count of entries can wrap around.
Result<> withinLimits(const ZipArchive& archive, const ExtractLimits& limits) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t declared = 0;
  for (const ZipEntry& entry : archive.entries()) {
    if (!entry.isDirectory)
      declared = entry.uncompressedSize > kMax - declared ? kMax : declared + entry.uncompressedSize;
  }
  if (declared > limits.maxBytes) {
    return fail(strformat("zip: the entries unpack to %d bytes, more than %d", declared, limits.maxBytes));
  }
  const std::uint64_t size = archive.byteSize();
  const std::uint64_t ratioLimit =
      size > kMax / std::max<std::uint64_t>(limits.maxRatio, 1) ? kMax : size * limits.maxRatio;
  if (declared > ratioLimit) {
    return fail(strformat("zip: the entries unpack to %d bytes, more than %d times the archive's %d", declared,
                          limits.maxRatio, size));
  }
  return {};
}

}  // namespace

Result<> extractTo(ZipArchive& archive, std::string_view destination, ExtractVariant variant, ExtractSink& sink,
                   const ExtractLimits& limits) {
  if (auto within = withinLimits(archive, limits); !within) return within;
  const std::string dest = cleanPath(destination);
  if (variant == ExtractVariant::whole) sink.makeFolder(dest);

  std::vector<char> buffer;  // grows with the entries, up to kCopyChunk
  std::string lastParent;    // entries come folder by folder; spares a makeFolder per file
  for (const ZipEntry& entry : archive.entries()) {
    if (reinterpretedByWindows(entry.name)) continue;
    std::string target = joinPath(dest, withNativeSeparators(entry.name));
    if (!isInside(target, dest)) continue;
    if (variant == ExtractVariant::update && leftOutOfUpdate(relativeTo(target, dest))) continue;
    if (entry.isDirectory) {
      sink.makeFolder(target);
      continue;
    }
    std::string parent = parentPath(target);
    if (parent != lastParent) {
      sink.makeFolder(parent);
      lastParent = std::move(parent);
    }
    const std::uint64_t wanted = std::clamp<std::uint64_t>(entry.uncompressedSize, 1, kCopyChunk);
    if (buffer.size() < wanted) buffer.resize(static_cast<std::size_t>(wanted));
    if (auto r = writeEntry(archive, entry, target, buffer, sink); !r) return r;
  }
  return {};
}

Result<> unzip(std::string_view archivePath, std::string_view destination, const ExtractLimits& limits) {
  return extractFile(archivePath, destination, ExtractVariant::whole, limits);
}

Result<> unzipInto(std::string_view archivePath, std::string_view destination, const ExtractLimits& limits) {
  return extractFile(archivePath, destination, ExtractVariant::update, limits);
}

}  // namespace kelm
