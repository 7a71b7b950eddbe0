// One HTTP(S) GET exchange with the platform's client (WinHTTP on Windows, libcurl on POSIX).
//
// Both clients behave alike: server certificates are verified against the system's trust store;
// proxies come only from the environment variables HTTPS_PROXY (for https URLs), HTTP_PROXY (for
// http URLs) and NO_PROXY (hosts reached directly), none other (WinHTTP keeps the proxy of the
// first URL's scheme across redirects); no cookies are stored; redirects are followed, at most
// kHttpMaxRequests requests in all, but never from https to http (that redirect is the final
// response or a failure); the client asks for no compression, so the body arrives as the server
// sent it. The request carries exactly the caller's headers, on every redirected request
// too. The time-out bounds the whole exchange: connecting, redirects, the headers and the body.
//
// Runs on the calling thread; calls on different threads may run at the same time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm::os {

inline constexpr int kHttpMaxRequests = 10;
inline constexpr int kHttpOk = 200;
inline constexpr int kHttpNotFound = 404;
// The body reaches the caller in pieces of at most this many bytes.
inline constexpr std::size_t kHttpChunkSize = 64 * 1024;

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string url;
  std::vector<HttpHeader> headers;
  std::chrono::milliseconds timeout;
};

// Called once with the status of the final response, before any of its body. A failure ends
// the exchange at once, without reading the body, and is what httpGet returns.
using HttpStatusHandler = std::function<Result<>(int status)>;
// Called once with the length that the final response announces (nullopt when it names none),
// just before its status goes to the HttpStatusHandler.
using HttpLengthHandler = std::function<void(std::optional<std::uint64_t> length)>;
// Called with each piece of the body in order. A failure ends the exchange and is returned.
using HttpChunkHandler = std::function<Result<>(std::string_view chunk)>;

// The status of the final response once its whole body has been handed over. Failures: a URL
// from which no request can be built, the client's transport failure (name lookup, connection,
// TLS, time-out, too many redirects, a body cut short) with its own text, or the handlers'. Response
// headers larger than the client takes fail with ErrorKind::tooLarge (the client's text: libcurl
// says "Out of memory").
Result<int> httpGet(const HttpRequest& request, const HttpStatusHandler& onStatus, const HttpChunkHandler& onChunk,
                    const HttpLengthHandler& onLength = {});

}  // namespace kelm::os
