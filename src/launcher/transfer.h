// The transfers that several stages share: fetching a URL into a file and the SHA-256 digest of a
// file. They run on the calling thread, keep no state, show nothing and log nothing; each caller
// decides what a failure means. Failures carry the text of the HTTP client or the file system
// unchanged, except a non-200 answer ("λήψη: HTTP %d") and a proxy that wants credentials
// (proxyNeedsCredentials). Both stream in chunks of a fixed size,
// whatever the size of the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

// A download has no limit on its whole length, so that a slow line finishes: the answer must come
// (connecting, TLS, the headers) within kDownloadAnswerTimeout, and no silence in the body may
// last longer than kDownloadStallTimeout.
inline constexpr std::chrono::milliseconds kDownloadAnswerTimeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kDownloadStallTimeout = std::chrono::seconds(60);

struct DownloadLimits {
  std::chrono::milliseconds answer = kDownloadAnswerTimeout;
  std::chrono::milliseconds stall = kDownloadStallTimeout;
  std::stop_token cancel = {};  // a stop requested ends the download as a cut one (its part stays)
};
// The most a download takes when nobody named its size.
inline constexpr std::uint64_t kDownloadCeiling = std::uint64_t{512} << 20;

// "TivaraKelm-Updater/" and the built-in version: the user agent of every request we make.
std::string updaterUserAgent();

// The text of a download answered with a status other than 200 (an ErrorKind::httpStatus failure):
// "λήψη: HTTP %d".
std::string downloadStatusText(int status);

// The failure of a download that announces or brings more than maxBytes:
// "λήψη: το αρχείο είναι μεγαλύτερο από %d bytes".
std::string downloadTooLargeText(std::uint64_t maxBytes);

// A failure of the HTTP client in words for the user: response headers larger than the client
// takes (ErrorKind::tooLarge) read "ο διακομιστής έστειλε υπερβολικά μεγάλες κεφαλίδες απάντησης:\n"
// and the client's text; any other failure is returned as it is.
Error explainedHttpFailure(Error failure);

// A proxy that still asks for credentials (ErrorKind::proxyAuth) told in the user's words: what it
// wants and where to set it.
std::unexpected<Error> proxyNeedsCredentials(const Error& failure);

// Told the bytes of the file so far (those an earlier try left included) and the size of the whole
// file (nullopt when the server named none): once when dest has been opened, then after every
// piece. Runs on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Fetches the URL into dest. Only status 200 succeeds (and 206 for a resumed file); any other
// status touches nothing on disk. On 200 the parent folder is created with its missing parents and
// dest is created or truncated; the answer's validator (a strong ETag, else Last-Modified) is kept
// with the URL in resumeNotePath(dest). A failure while the body streams leaves the bytes written so
// far in place with that note, and the next download of the same URL into dest asks for the rest
// only (Range, If-Range with the validator): a 206 for exactly that rest is appended, a 200 starts
// the file over, and a 416 or a 206 for another range drops the part and fetches the whole file.
// The note goes when the file is whole. At most maxBytes are taken in all: an answer that announces
// more fails before dest is touched, and a body that brings more stops at once and its file is
// removed (downloadTooLargeText), so an endless or oversized answer never fills the disk.
Result<> download(std::string_view url, std::string_view dest, DownloadLimits limits = {},
                  const DownloadProgress& progress = {}, std::uint64_t maxBytes = kDownloadCeiling);

// Where download() keeps what resuming dest needs: dest with ".resume" added.
std::string resumeNotePath(std::string_view dest);

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal characters.
Result<std::string> fileSHA(std::string_view path);

// Whether a digest in hexadecimal matches the expected one without regard to letter case; an
// empty expected digest never matches.
bool digestMatches(std::string_view expected, std::string_view actual);

// Whether both files can be read and hold the same bytes.
bool sameFileBytes(std::string_view a, std::string_view b);

}  // namespace kelm
