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
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
           return (a | 0x20) == (b | 0x20);
         });
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl reads several proxy variables by itself (lower-case ones and ALL_PROXY among them), so
// every request gets its proxy and its exceptions set explicitly; "" means none.
void setProxy(CURL* curl, std::string_view url) {
  std::string proxy = envOr(startsWithNoCase(url, "https:") ? "HTTPS_PROXY" : "HTTP_PROXY");
  std::string noProxy = envOr("NO_PROXY");
  curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
}

// The state of one exchange, shared with libcurl's callbacks. Redirects are followed here rather
// than by libcurl, so that each request gets the proxy of its own scheme and the remaining time.
struct Exchange {
  Exchange(const HttpStatusHandler& status, const HttpChunkHandler& chunk, const HttpLengthHandler& length,
           CURL* handle)
      : onStatus(status), onChunk(chunk), onLength(length), curl(handle) {}

  const HttpStatusHandler& onStatus;
  const HttpChunkHandler& onChunk;
  const HttpLengthHandler& onLength;
  CURL* curl = nullptr;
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
    finalStatus = static_cast<int>(status);
    if (onLength) {
      curl_off_t length = -1;
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      onLength(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length)) : std::nullopt);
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
  if (auto r = x.onChunk(std::string_view(data, n)); !r) {
    x.failure = r.error();
    return 0;
  }
  return n;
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
                    const HttpLengthHandler& onLength) {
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

  Exchange x(onStatus, onChunk, onLength, curl.get());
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

  const Clock::time_point deadline = Clock::now() + request.timeout;
  std::string url = request.url;
  for (int requests = 1;; ++requests) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) return fail(strformat("operation timed out after %d milliseconds", request.timeout.count()));
    x.https = startsWithNoCase(url, "https:");
    x.redirecting = false;
    errorText[0] = '\0';
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    setProxy(c, url);

    CURLcode code = curl_easy_perform(c);
    if (x.failure) return std::unexpected(*x.failure);
    if (code != CURLE_OK) {
      // libcurl refuses a header beyond its limit as if memory had run out.
      const ErrorKind kind = code == CURLE_OUT_OF_MEMORY && !x.finalStatus ? ErrorKind::tooLarge : ErrorKind::other;
      return fail(kind, errorText[0] ? errorText : curl_easy_strerror(code));
    }
    if (!x.redirecting) {
      if (!x.finalStatus) return fail("no HTTP response");
      return *x.finalStatus;
    }
    if (requests == kHttpMaxRequests) return fail(strformat("stopped after %d redirects", requests));
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    if (!next) return fail("redirect without a usable Location");
    url = next;
  }
}

}  // namespace kelm::os
