#include "os/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "base/strformat.h"
#include "os/env.h"

namespace kelm::os {
namespace {

using Clock = std::chrono::steady_clock;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl reads several proxy variables by itself (lower-case ones and ALL_PROXY among them), so
// every request gets its proxy and its exceptions set explicitly; "" means none. The user part of
// the URL goes to libcurl on its own, so that no text of libcurl's can carry it.
void setProxy(CURL* curl, std::string_view url) {
  const ProxyUrl proxy = splitProxyUrl(envOr(startsWithNoCase(url, "https:") ? "HTTPS_PROXY" : "HTTP_PROXY"));
  std::string noProxy = envOr("NO_PROXY");
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.empty() ? nullptr : proxy.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.user.empty() ? nullptr : proxy.password.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

std::string headerValue(std::string_view line, std::size_t nameLength) {
  std::string_view value = line.substr(nameLength);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  return std::string(value);
}

std::unexpected<Error> proxyRefused() {
  return fail(ErrorKind::proxyAuth, "HTTP: the proxy asks for authentication (407)");
}

// The state of one exchange, shared with libcurl's callbacks. Redirects are followed here rather
// than by libcurl, so that each request gets the proxy of its own scheme and the remaining time.
struct Exchange {
  Exchange(const HttpStatusHandler& status, const HttpChunkHandler& chunk, const HttpHeadHandler& headHandler,
           CURL* handle)
      : onStatus(status), onChunk(chunk), onHead(headHandler), curl(handle) {}

  const HttpStatusHandler& onStatus;
  const HttpChunkHandler& onChunk;
  const HttpHeadHandler& onHead;
  CURL* curl = nullptr;
  Clock::time_point headersDeadline;
  std::chrono::milliseconds stall{0};
  Clock::time_point lastByte;           // of the final response's body, once its headers are in
  std::optional<std::string> timedOut;  // which limit cut the exchange
  std::stop_token cancel;
  bool stopped = false;            // by `cancel`
  HttpResponseHead head;           // of the current response
  bool https = false;              // the URL of the current request
  bool sawLocation = false;        // in the current response's headers
  bool redirecting = false;        // the current response is a redirect we follow
  std::optional<int> finalStatus;  // set once onStatus has been called
  std::optional<Error> failure;    // of a handler

  // At the end of each response's headers: decide whether it is the final response.
  bool headersDone() {
    if (finalStatus) return true;  // trailers after a chunked body
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return true;  // an interim response; the real one follows
    redirecting = isRedirectStatus(status) && sawLocation;
    if (redirecting) return true;
    if (status == 407) {
      failure = proxyRefused().error();
      return false;
    }
    finalStatus = static_cast<int>(status);
    lastByte = Clock::now();
    if (onHead) {
      curl_off_t length = -1;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      head.length = length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt;
      onHead(head);
    }
    if (auto r = onStatus(*finalStatus); !r) {
      failure = r.error();
      return false;
    }
    return true;
  }

  void headerLine(std::string_view line) {
    if (startsWithNoCase(line, "HTTP/")) {
      sawLocation = false;
      head = {};
    } else if (startsWithNoCase(line, "etag:")) {
      head.etag = headerValue(line, 5);
    } else if (startsWithNoCase(line, "last-modified:")) {
      head.lastModified = headerValue(line, 14);
    } else if (startsWithNoCase(line, "content-range:")) {
      head.contentRange = headerValue(line, 14);
    } else if (startsWithNoCase(line, "location:")) {
      std::string_view target = line.substr(9);
      while (!target.empty() && (target.front() == ' ' || target.front() == '\t')) target.remove_prefix(1);
      // Leaving https for http is refused: that response is final.
      sawLocation = !(https && startsWithNoCase(target, "http:"));
    }
  }
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") return x.headersDone() ? line.size() : 0;
  x.headerLine(line);
  return line.size();
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  std::size_t n = size * count;
  if (x.redirecting) return n;  // the body of a redirect is not wanted
  x.lastByte = Clock::now();
  if (auto r = x.onChunk(std::string_view(data, n)); !r) {
    x.failure = r.error();
    return 0;
  }
  return n;
}

// libcurl calls this often while bytes flow and about once a second while none do, so a limit is
// noticed within a second of passing, and so is a stop.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  if (x.cancel.stop_requested()) {
    x.stopped = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (!x.finalStatus && now > x.headersDeadline) {
    x.timedOut = "no answer";
  } else if (x.finalStatus && now - x.lastByte > x.stall) {
    x.timedOut = "no data";
  }
  return x.timedOut ? 1 : 0;
}

bool globalInit() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<int> httpGet(const HttpRequest& request, const HttpStatusHandler& onStatus, const HttpChunkHandler& onChunk,
                    const HttpHeadHandler& onHead) {
  if (!globalInit()) return fail("libcurl could not be initialised");
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return fail("libcurl could not be initialised");

  std::unique_ptr<curl_slist, CurlFree> headers;
  for (const auto& h : request.headers) {
    std::string line = h.name + ": " + h.value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return fail("libcurl: out of memory");
    (void)headers.release();
    headers.reset(grown);
  }

  Exchange x(onStatus, onChunk, onHead, curl.get());
  x.headersDeadline = Clock::now() + request.timeout;
  x.stall = request.stall.count() > 0 ? request.stall : request.timeout;
  x.cancel = request.cancel;
  char errorText[CURL_ERROR_SIZE];
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpChunkSize));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);

  const auto timedOut = [&] {
    const auto limit = x.finalStatus ? x.stall : request.timeout;
    return fail(ErrorKind::network,
                strformat("operation timed out: %s for %d milliseconds", *x.timedOut, limit.count()));
  };
  std::string url = request.url;
  for (int requests = 1;; ++requests) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(x.headersDeadline - Clock::now());
    if (remaining.count() <= 0) {
      x.timedOut = "no answer";
      return timedOut();
    }
    x.https = startsWithNoCase(url, "https:");
    x.redirecting = false;
    errorText[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(remaining.count()));
    setProxy(c, url);

    CURLcode code = curl_easy_perform(c);
    if (x.failure) return std::unexpected(*x.failure);
    if (x.stopped) return fail(ErrorKind::cancelled, std::string(kHttpStopped));
    if (x.timedOut) return timedOut();
    long connectCode = 0;
    curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407) return proxyRefused();
    if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT)
      return fail(errorText[0] ? errorText : curl_easy_strerror(code));
    // libcurl refuses a header beyond its limit as if memory had run out.
    if (code == CURLE_OUT_OF_MEMORY && !x.finalStatus)
      return fail(ErrorKind::tooLarge, errorText[0] ? errorText : curl_easy_strerror(code));
    if (code != CURLE_OK) return fail(ErrorKind::network, errorText[0] ? errorText : curl_easy_strerror(code));
    if (!x.redirecting) {
      if (!x.finalStatus) return fail("no HTTP response");
      return *x.finalStatus;
    }
    if (requests == kHttpMaxRequests)
      return fail(ErrorKind::network, strformat("stopped after %d redirects", requests));
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    if (!next) return fail("redirect without a usable Location");
    url = next;
  }
}

}  // namespace kelm::os
