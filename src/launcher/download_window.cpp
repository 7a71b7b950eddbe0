#include "launcher/download_window.h"

#include "base/strformat.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "os/fs.h"
#include "os/http.h"

namespace kelm {
namespace {

constexpr std::uint64_t kTenthOfMegabyte = 100000;

// Integer division cuts: 12345678 bytes are 123 tenths, shown as "12,3".
std::string megabytes(std::uint64_t bytes) {
  const std::uint64_t tenths = bytes / kTenthOfMegabyte;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

int progressPercent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) return 100;
  return static_cast<int>(done * 100 / total);
}

std::string progressAmount(std::uint64_t done, std::optional<std::uint64_t> total) {
  if (!total) return strformat(msg::kProgressDone, megabytes(done));
  return strformat(msg::kProgressOf, megabytes(done), megabytes(*total), progressPercent(done, *total));
}

bool ProgressPace::due(std::chrono::steady_clock::time_point now) {
  // Refused reports leave last_ alone, so a fast stream of them cannot put off the next update.
  // The first report has no predecessor and passes.
  if (last_ && now - *last_ < interval_) return false;
  last_ = now;
  return true;
}

DownloadWindow::DownloadWindow(std::string_view what, std::chrono::milliseconds interval)
    : what_(what), pace_(interval) {}

DownloadProgress DownloadWindow::reporter() {
  // The callback holds this object's address, so it must not be called after the window's scope
  // ends.
  return [this](std::uint64_t done, std::optional<std::uint64_t> total) { report(done, total); };
}

Result<> downloadVerified(const VerifiedDownload& file, std::string_view path) {
  Result<> fetched;
  {
    std::optional<DownloadWindow> window;
    if (!file.windowless) window.emplace(file.downloading);
    const DownloadProgress progress = window ? window->reporter() : DownloadProgress{};
    fetched = download(file.url, path, {.cancel = file.cancel}, progress, file.maxBytes);
    if (!fetched && fetched.error().httpStatus == os::kHttpNotFound && !file.fallbackUrl.empty()) {
      fetched = download(file.fallbackUrl, path, {.cancel = file.cancel}, progress, file.maxBytes);
    }
  }
  if (!fetched) {
    if (file.notDownloaded.empty()) return fetched;
    return failText(file.notDownloaded, fetched.error());
  }
  const auto digest = fileSHA(path);
  if (!digest) return std::unexpected(digest.error());
  if (!digestMatches(file.sha256, *digest)) {
    (void)os::removeFile(path);  // the refusal is what counts; the next download truncates a leftover
    return fail(ErrorKind::refused, std::string(file.notVerified));
  }
  return {};
}

void DownloadWindow::report(std::uint64_t done, std::optional<std::uint64_t> total) {
  // The last report can be dropped here too, so the window may close before it shows 100%.
  if (!pace_.due(std::chrono::steady_clock::now())) return;
  const std::string text = what_ + "\n" + progressAmount(done, total);
  if (!opened_) {
    opened_ = true;  // one attempt: a window that cannot be shown is not tried again
    window_ = os::ProgressWindow::open(kBoxCaption, text, total.has_value());
    return;
  }
  if (window_) window_->update(total ? progressPercent(done, *total) : 0, text);
}

}  // namespace kelm
