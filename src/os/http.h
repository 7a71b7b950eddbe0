// One HTTP(S) GET exchange with the platform's client (WinHTTP on Windows, libcurl on POSIX).
//
// Both clients behave alike: server certificates are verified against the system's trust store;
// the environment variables HTTPS_PROXY (for https URLs), HTTP_PROXY (for http URLs) and NO_PROXY
// (hosts reached directly) name the proxy when set, none other (WinHTTP keeps the proxy of the
// first URL's scheme across redirects); without them WinHTTP takes the system's proxy (automatic
// detection, a PAC script, the user's Internet settings) and answers its Negotiate or NTLM
// challenge with the logged-on account, while libcurl goes direct. A user and password in the
// proxy URL ("http://user:pass@host:port", percent-decoded) answer a proxy's Basic challenge; they
// never appear in a failure's text. No cookies are stored; redirects are followed, at most
// kHttpMaxRequests requests in all, but never from https to http (that redirect is the final
// response or a failure); the client asks for no compression, so the body arrives as the server
// sent it. The request carries exactly the caller's headers, on every redirected request
// too. Two limits bound the exchange, none its whole length: `timeout` from the start to the
// final response's headers (connecting, TLS, redirects), and `stall` on every silence in the body;
// an exchange cut by either returns within about a second of it, never waiting on the client. A
// stop requested of `cancel` ends the exchange as soon as the client notices (within about a second;
// a WinHTTP that finishes an operation inside the call, as Wine's, only at that operation's end).
//
// Runs on the calling thread; calls on different threads may run at the same time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm::os {

inline constexpr int kHttpMaxRequests = 10;
inline constexpr int kHttpOk = 200;
inline constexpr int kHttpPartial = 206;
inline constexpr int kHttpRangeNotSatisfiable = 416;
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
  std::chrono::milliseconds timeout;   // until the final response's headers
  std::chrono::milliseconds stall{0};  // the longest wait for a byte of the body; 0: `timeout`
  std::stop_token cancel = {};         // a stop requested ends the exchange (kHttpStopped)
};

// The failure of an exchange that its `cancel` ended, ErrorKind::cancelled.
inline constexpr std::string_view kHttpStopped = "HTTP: stopped before the end";

// What the final response's headers say that a resumed download needs; "" for a header absent.
struct HttpResponseHead {
  std::optional<std::uint64_t> length;  // Content-Length; nullopt when none or no number
  std::string etag;
  std::string lastModified;
  std::string contentRange;
};

// Called once with the status of the final response, before any of its body. A failure ends
// the exchange at once, without reading the body, and is what httpGet returns.
using HttpStatusHandler = std::function<Result<>(int status)>;
// Called once with the final response's headers, just before its status goes to the HttpStatusHandler.
using HttpHeadHandler = std::function<void(const HttpResponseHead& head)>;
// Called with each piece of the body in order. A failure ends the exchange and is returned.
using HttpChunkHandler = std::function<Result<>(std::string_view chunk)>;

// The status of the final response once its whole body has been handed over. Failures: a URL
// from which no request can be built; the client's transport failure (name lookup, connection,
// TLS, a limit, too many redirects, a body cut short) with its own text, ErrorKind::network; the
// request's stop, ErrorKind::cancelled; a
// proxy that still asks for authentication (status 407), ErrorKind::proxyAuth; response headers
// larger than the client takes, ErrorKind::tooLarge (libcurl's text says "Out of memory"); or the
// handlers'.
Result<int> httpGet(const HttpRequest& request, const HttpStatusHandler& onStatus, const HttpChunkHandler& onChunk,
                    const HttpHeadHandler& onHead = {});

// A proxy URL split into what the clients take: the URL without its user part, and the user and
// password percent-decoded ("" when it names none).
struct ProxyUrl {
  std::string url;
  std::string user;
  std::string password;
};
ProxyUrl splitProxyUrl(std::string_view url);

}  // namespace kelm::os
