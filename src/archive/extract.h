// Unpacking a ZIP archive into a folder, entry by entry in central-directory order.
//
// Every entry's target is the destination joined with its name and cleaned; it is written only when
// it lies inside the cleaned destination (equal to it, or beginning with it and one separator).
// Other entries are skipped without a word, so names with ".." can never climb out, while "a/../b"
// lands as "b" and "/x" or "\x" land inside. Names that Windows would read as a device, a data
// stream or another file's name (archive/entry_name.h) are skipped the same way, on every system.
// Folders are created as needed and their failures are not reported by themselves; existing files
// are overwritten; stored times and attributes are not applied. The first failure (of the archive
// reader or of the file system) stops the work and is returned with its own text; what was written
// before stays. Data is streamed in chunks of at most 1 MiB. Runs on the calling thread; no shared state.
//
// An archive that would unpack to more than its limits (ExtractLimits) is refused before anything
// is written: the declared sizes of its file entries together may not pass the ceiling, nor the
// ratio times the archive's own size (a zip bomb). No entry writes more than its declared size
// (the reader stops it there), so what is written never passes the declared total.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

inline constexpr std::uint64_t kExtractCeiling = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kExtractMaxRatio = 200;

struct ExtractLimits {
  std::uint64_t maxBytes = kExtractCeiling;   // all entries' bytes together
  std::uint64_t maxRatio = kExtractMaxRatio;  // all entries' bytes over the archive's size
};

class ZipArchive;

// Where an extraction puts what it unpacks: the file system for unzip and unzipInto, memory for
// the fuzz target. Called on the extracting thread, one file at a time.
class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // The folder with all missing parents; a failure is not reported.
  virtual void makeFolder(const std::string& path) = 0;
  // A file at the path, created or truncated, to which write() appends until closeFile().
  virtual Result<> openFile(const std::string& path) = 0;
  virtual Result<> write(std::string_view bytes) = 0;
  virtual Result<> closeFile() = 0;
};

enum class ExtractVariant { whole, update };

// The rules above for an open archive into any sink: `whole` is unzip, `update` unzipInto.
// Fails before the sink sees anything when the archive passes the limits: "zip: the entries unpack
// to %d bytes, more than %d" or "zip: the entries unpack to %d bytes, more than %d times the
// archive's %d".
Result<> extractTo(ZipArchive& archive, std::string_view destination, ExtractVariant variant, ExtractSink& sink,
                   const ExtractLimits& limits = {});

// The whole archive. The destination is created first (its failure ignored).
Result<> unzip(std::string_view archivePath, std::string_view destination, const ExtractLimits& limits = {});

// An application update package: whatever would be written to the top-level "data" or under
// "data/" (exact case), and every file whose path ends in ".sqlite" (any case), is left out; the
// path is the cleaned one, so "./data/x" and "x.sqlite/." are left out too. The destination is not created
// by itself; it comes into being through the folders of the entries.
Result<> unzipInto(std::string_view archivePath, std::string_view destination, const ExtractLimits& limits = {});

}  // namespace kelm
