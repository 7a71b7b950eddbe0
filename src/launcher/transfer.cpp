#include "launcher/transfer.h"

#include <array>
#include <optional>

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/version.h"
#include "os/digest.h"
#include "os/file.h"
#include "os/fs.h"
#include "os/http.h"

namespace kelm {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;

std::string toHex(const os::Sha256Digest& digest) {
  return hexLower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// Reads src to its end, handing each chunk to sink.
template <class Sink>
Result<> streamFile(os::File& src, Sink&& sink) {
  std::array<char, kChunkSize> buffer;
  for (;;) {
    auto n = src.read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return {};
    if (auto r = sink(std::string_view(buffer.data(), *n)); !r) return r;
  }
}

}  // namespace

std::string downloadStatusText(int status) { return strformat("λήψη: HTTP %d", status); }

std::string downloadTooLargeText(std::uint64_t maxBytes) {
  return strformat("λήψη: το αρχείο είναι μεγαλύτερο από %d bytes", maxBytes);
}

Error explainedHttpFailure(Error failure) {
  if (failure.is(ErrorKind::tooLarge))
    failure.message = "ο διακομιστής έστειλε υπερβολικά μεγάλες κεφαλίδες απάντησης:\n" + failure.message;
  return failure;
}

std::string updaterUserAgent() { return "TivaraKelm-Updater/" + std::string(version); }

Result<> download(std::string_view url, std::string_view dest, std::chrono::milliseconds timeout,
                  const DownloadProgress& progress, std::uint64_t maxBytes) {
  os::HttpRequest request{std::string(url), {{"User-Agent", updaterUserAgent()}}, timeout};
  // The file is opened only once the final status is known to be 200.
  std::optional<os::File> file;
  std::optional<std::uint64_t> total;
  std::uint64_t done = 0;
  auto onLength = [&](std::optional<std::uint64_t> length) { total = length; };
  auto onStatus = [&](int status) -> Result<> {
    if (status != os::kHttpOk) return failHttp(status, downloadStatusText(status));
    if (total && *total > maxBytes) return fail(ErrorKind::refused, downloadTooLargeText(maxBytes));
    (void)os::createDirs(parentPath(dest));  // a failure shows when the file is opened
    auto opened = os::File::create(dest);
    if (!opened) return std::unexpected(opened.error());
    file = std::move(*opened);
    if (progress) progress(0, total);
    return {};
  };
  bool tooLarge = false;
  auto onChunk = [&](std::string_view chunk) -> Result<> {
    if (chunk.size() > maxBytes - done) {
      tooLarge = true;
      return fail(ErrorKind::refused, downloadTooLargeText(maxBytes));
    }
    if (auto written = file->write(chunk); !written) return written;
    done += chunk.size();
    if (progress) progress(done, total);
    return {};
  };
  auto result = os::httpGet(request, onStatus, onChunk, onLength);
  // A write that the system reports only on closing is lost as much as one it reports at once.
  const Result<> closed = file ? file->close() : Result<>();
  if (tooLarge) (void)os::removeFile(dest);  // the refusal is what counts; a leftover is truncated next time
  if (!result) return std::unexpected(explainedHttpFailure(result.error()));
  return closed;
}

Result<std::string> fileSHA(std::string_view path) {
  auto file = os::File::openRead(path);
  if (!file) return std::unexpected(file.error());
  auto sha = os::Sha256::start();
  if (!sha) return std::unexpected(sha.error());
  if (auto r = streamFile(*file, [&](std::string_view chunk) { return sha->update(chunk); }); !r)
    return std::unexpected(r.error());
  auto digest = sha->finish();
  if (!digest) return std::unexpected(digest.error());
  return toHex(*digest);
}

bool digestMatches(std::string_view expected, std::string_view actual) {
  const auto asciiLower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (expected.empty() || expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (asciiLower(expected[i]) != asciiLower(actual[i])) return false;
  }
  return true;
}

bool sameFileBytes(std::string_view a, std::string_view b) {
  const auto first = fileSHA(a);
  const auto second = fileSHA(b);
  return first && second && digestMatches(*first, *second);
}

}  // namespace kelm
