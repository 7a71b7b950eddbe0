// The transfers that several stages share: fetching a URL into a file and the SHA-256 digest of a
// file. They run on the calling thread, keep no state, show nothing and log nothing; each caller
// decides what a failure means. Failures carry the text of the HTTP client or the file system
// unchanged, except a non-200 answer ("λήψη: HTTP %d"). Both stream in chunks of a fixed size,
// whatever the size of the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

inline constexpr std::chrono::milliseconds kDownloadTimeout = std::chrono::seconds(180);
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

// Told the bytes written so far and the size the server announced (nullopt when it named none):
// once when dest has been opened, then after every piece. Runs on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Fetches the URL into dest. Only status 200 succeeds; any other status touches nothing on disk.
// On 200 the parent folder is created with its missing parents and dest is created or truncated;
// a failure while the body streams leaves the bytes written so far in place. The time-out covers
// the whole exchange, the body included. At most maxBytes are taken: an answer that announces more
// fails before dest is touched, and a body that brings more stops at once and its file is removed
// (downloadTooLargeText), so an endless or oversized answer never fills the disk.
Result<> download(std::string_view url, std::string_view dest, std::chrono::milliseconds timeout = kDownloadTimeout,
                  const DownloadProgress& progress = {}, std::uint64_t maxBytes = kDownloadCeiling);

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal characters.
Result<std::string> fileSHA(std::string_view path);

// Whether a digest in hexadecimal matches the expected one without regard to letter case; an
// empty expected digest never matches.
bool digestMatches(std::string_view expected, std::string_view actual);

// Whether both files can be read and hold the same bytes.
bool sameFileBytes(std::string_view a, std::string_view b);

}  // namespace kelm
