// The progress window of one download: caption "Tivara Kelm", a line saying what is fetched, the
// megabytes done and a bar. The window opens at the first report (once the answer is known to be
// a file), shows at most one report per interval, and is gone when the object is destroyed, so
// the owner ends its scope before any box that follows. A window that cannot be shown changes
// nothing for the download. Lives on the downloading thread. Also downloadVerified, the one way a
// stage fetches a file it must trust: under that window, then checked by its SHA-256.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/transfer.h"
#include "os/progress.h"

namespace kelm {

// At most ten updates a second.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// 0 to 100; a known size of 0 counts as complete.
int progressPercent(std::uint64_t done, std::uint64_t total);

// "12,3 από 33,0 MB (37%)" when the size is known, "12,3 MB" when not (megabytes of 10^6 bytes,
// shown to a tenth, cut rather than rounded so that 100% is never shown early).
std::string progressAmount(std::uint64_t done, std::optional<std::uint64_t> total);

// Lets a report through when the interval has passed since the last one let through.
class ProgressPace {
 public:
  explicit ProgressPace(std::chrono::milliseconds interval) : interval_(interval) {}
  bool due(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

// A file to fetch and check, and how the window and the failures word it.
struct VerifiedDownload {
  std::string_view url = {};
  std::string_view fallbackUrl = {};  // tried once when `url` answers 404; "" for none
  std::string_view sha256 = {};       // hexadecimal, either case
  std::uint64_t maxBytes = kDownloadCeiling;
  std::string_view downloading = {};    // the window's line: what is fetched
  std::string_view notDownloaded = {};  // a format around a failed download's text ("%s"); "" for the text alone
  std::string_view notVerified = {};    // the failure when the digest differs
  bool windowless = false;              // no progress window: a quiet run shows nothing
  std::stop_token cancel = {};          // ends the download as a cut one (download(), transfer.h)
};

// Downloads the file into `path` (download(), transfer.h) with its progress window (unless
// `windowless`), which is gone
// before the digest is checked and before this returns. A file whose digest differs is removed and
// the failure is `notVerified`; one whose digest cannot be read is that failure.
Result<> downloadVerified(const VerifiedDownload& file, std::string_view path);

class DownloadWindow {
 public:
  explicit DownloadWindow(std::string_view what, std::chrono::milliseconds interval = kProgressInterval);
  DownloadWindow(const DownloadWindow&) = delete;
  DownloadWindow& operator=(const DownloadWindow&) = delete;

  // What download() calls; valid while this object lives.
  DownloadProgress reporter();

 private:
  void report(std::uint64_t done, std::optional<std::uint64_t> total);

  std::string what_;
  ProgressPace pace_;
  bool opened_ = false;
  std::unique_ptr<os::ProgressWindow> window_;
};

}  // namespace kelm
