#include "launcher/transfer.h"

#include <array>
#include <optional>

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/version.h"
#include "launcher/messages.h"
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
  // One buffer serves every read, so a sink must use its view before returning and not keep it.
  std::array<char, kChunkSize> buffer;
  for (;;) {
    auto n = src.read(buffer);
    if (!n) return std::unexpected(n.error());
    // A read of zero bytes is the end; an empty file never reaches the sink.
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

std::unexpected<Error> proxyNeedsCredentials(const Error& failure) {
  return failAs(failure, std::string(msg::kProxyNeedsCredentials));
}

std::string updaterUserAgent() { return "TivaraKelm-Updater/" + std::string(version); }

std::string resumeNotePath(std::string_view dest) { return std::string(dest) + ".resume"; }

namespace {

// What an earlier download of the URL left in dest: its size and the validator of its answer.
struct Part {
  std::uint64_t size = 0;
  std::string validator;
};

std::optional<Part> resumablePart(std::string_view url, std::string_view dest) {
  const auto note = os::readFile(resumeNotePath(dest));
  if (!note) return std::nullopt;
  const std::size_t newline = note->find('\n');
  if (newline == std::string::npos || std::string_view(*note).substr(0, newline) != url) return std::nullopt;
  const std::string validator = note->substr(newline + 1);
  auto file = os::File::openRead(dest);
  if (validator.empty() || !file) return std::nullopt;
  const auto size = file->size();
  if (!size || *size == 0) return std::nullopt;
  return Part{*size, validator};
}

// What If-Range may carry: a strong ETag (a weak one never matches there), else Last-Modified.
std::string validatorOf(const os::HttpResponseHead& head) {
  if (!head.etag.empty() && !head.etag.starts_with("W/")) return head.etag;
  return head.lastModified;
}

// Whether a 206's Content-Range ("bytes FIRST-LAST/TOTAL") is the rest of the file from `first`;
// the whole file's size when it is.
std::optional<std::uint64_t> restFrom(std::string_view range, std::uint64_t first) {
  const auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t n = 0;
    if (text.empty() || text.size() > 19) return std::nullopt;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
  };
  if (!range.starts_with("bytes ")) return std::nullopt;
  range.remove_prefix(6);
  const std::size_t dash = range.find('-'), slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  const auto from = number(range.substr(0, dash)), to = number(range.substr(dash + 1, slash - dash - 1));
  const auto total = number(range.substr(slash + 1));
  if (!from || !to || !total || *from != first || *to + 1 != *total) return std::nullopt;
  return total;
}

// One try of download(): with `part`, only the rest is asked for. `restart` is set when the part
// must go and the whole file be fetched.
Result<> fetchInto(std::string_view url, std::string_view dest, const DownloadLimits& limits,
                   const DownloadProgress& progress, std::uint64_t maxBytes, const std::optional<Part>& part,
                   bool& restart) {
  os::HttpRequest request{
      std::string(url), {{"User-Agent", updaterUserAgent()}}, limits.answer, limits.stall, limits.cancel};
  if (part) {
    request.headers.push_back({"Range", strformat("bytes=%d-", part->size)});
    request.headers.push_back({"If-Range", part->validator});
  }
  // The file is opened only once the final status is known to be one we take.
  std::optional<os::File> file;
  std::optional<std::uint64_t> total;
  os::HttpResponseHead head;
  std::uint64_t done = 0;
  auto onHead = [&](const os::HttpResponseHead& h) { head = h; };
  auto onStatus = [&](int status) -> Result<> {
    const bool resumed = part && status == os::kHttpPartial;
    if (part && (status == os::kHttpRangeNotSatisfiable || (resumed && !restFrom(head.contentRange, part->size)))) {
      restart = true;
      return fail(downloadStatusText(status));
    }
    if (status != os::kHttpOk && !resumed) return failHttp(status, downloadStatusText(status));
    done = resumed ? part->size : 0;
    total = resumed ? restFrom(head.contentRange, part->size) : head.length;
    if (total && *total > maxBytes) return fail(ErrorKind::refused, downloadTooLargeText(maxBytes));
    if (resumed) {
      auto opened = os::File::openAppend(dest);
      if (!opened) return std::unexpected(opened.error());
      file = std::move(*opened);
    } else {
      (void)os::createDirs(parentPath(dest));  // a failure shows when the file is opened
      // The note goes first: no note may ever name a part that another answer began.
      (void)os::removeFile(resumeNotePath(dest));
      auto opened = os::File::create(dest);
      if (!opened) return std::unexpected(opened.error());
      file = std::move(*opened);
      const std::string validator = validatorOf(head);
      if (!validator.empty()) {
        // Without its note the part is fetched again from its start: nothing is lost but time.
        (void)os::writeFileAtomic(resumeNotePath(dest), std::string(url) + "\n" + validator);
      }
    }
    if (progress) progress(done, total);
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
  auto result = os::httpGet(request, onStatus, onChunk, onHead);
  // A write that the system reports only on closing is lost as much as one it reports at once.
  const Result<> closed = file ? file->close() : Result<>();
  if (tooLarge) {
    // The refusal is what counts; a leftover is truncated next time.
    (void)os::removeFile(resumeNotePath(dest));
    (void)os::removeFile(dest);
  }
  if (!result) return std::unexpected(explainedHttpFailure(result.error()));
  if (closed) (void)os::removeFile(resumeNotePath(dest));  // a note left only costs a request's Range
  return closed;
}

}  // namespace

Result<> download(std::string_view url, std::string_view dest, DownloadLimits limits, const DownloadProgress& progress,
                  std::uint64_t maxBytes) {
  const std::optional<Part> part = resumablePart(url, dest);
  bool restart = false;
  auto fetched = fetchInto(url, dest, limits, progress, maxBytes, part, restart);
  if (restart) {
    (void)os::removeFile(resumeNotePath(dest));  // the whole file is fetched without it
    fetched = fetchInto(url, dest, limits, progress, maxBytes, std::nullopt, restart);
  }
  if (!fetched && fetched.error().is(ErrorKind::proxyAuth)) return proxyNeedsCredentials(fetched.error());
  return fetched;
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
  // Equal lengths also keep the index below within both strings.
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
