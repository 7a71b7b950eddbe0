#include "os/http.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "os/env.h"
#include "os/win/windows_internal.h"
// winhttp.h needs the types of windows.h.
#include <winhttp.h>

namespace kelm::os {
namespace {

using Clock = std::chrono::steady_clock;
// How often a wait for WinHTTP looks whether the exchange was asked to stop.
constexpr std::chrono::milliseconds kStopPoll{100};

using win::wide;

// The texts of WinHTTP's own codes (12000-12999) live in its module, which not every WinHTTP
// carries (Wine's does not); the commonest have a text here as well.
std::string winHttpText(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? win::narrow(std::wstring_view(buffer, n)) : "";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (!text.empty()) return text;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "The operation timed out";
    case ERROR_WINHTTP_INVALID_URL:
      return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "The URL does not use a recognised protocol";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server was reset or terminated";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server response could not be parsed";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "The redirection failed";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "A security error occurred in the server's certificate";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      return "The server's certificate is not for this host name";
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return "The server's certificate was issued by an untrusted authority";
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return "The response headers are too large";
    default:
      return "";
  }
}

// WinHTTP's own codes are the exchange's failures (ErrorKind::network), but for the ones of a URL.
std::unexpected<Error> failCode(DWORD code) {
  std::string text = winHttpText(code);
  const bool network = code > WINHTTP_ERROR_BASE && code < WINHTTP_ERROR_BASE + 1000 &&
                       code != ERROR_WINHTTP_INVALID_URL && code != ERROR_WINHTTP_UNRECOGNIZED_SCHEME &&
                       code != ERROR_WINHTTP_HEADER_SIZE_OVERFLOW;
  const ErrorKind kind = code == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW ? ErrorKind::tooLarge
                                                                    : (network ? ErrorKind::network : ErrorKind::other);
  if (text.empty()) {
    auto failure = win::failWin("HTTP", code);
    failure.error().kind = kind == ErrorKind::other ? failure.error().kind : kind;
    return failure;
  }
  return fail(kind, "HTTP: " + text);
}

struct InternetHandle {
  HINTERNET h = nullptr;
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// Whether NO_PROXY names the host ("example.com" and ".example.com" with its subdomains; "*" every host).
bool noProxyNames(std::string_view host) {
  const std::string noProxy = envOr("NO_PROXY");
  const auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  const std::string name = lower(host);
  for (std::size_t start = 0; start <= noProxy.size();) {
    std::size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string entry = lower(noProxy.substr(start, end - start));
    start = end + 1;
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry == "*") return true;
    if (entry.empty()) continue;
    if (name == entry || (name.size() > entry.size() && name.ends_with("." + entry))) return true;
  }
  return false;
}

// The proxy of one exchange. One proxy serves the whole exchange, redirects included (WinHTTP
// follows them itself), and WinHTTP does not reliably take a per-scheme list.
struct ProxyChoice {
  enum class Source { none, environment, system } source = Source::none;
  std::wstring server;  // "host:port" of the environment's proxy
  std::wstring user;    // for a Basic challenge; "" for none
  std::wstring password;
};

ProxyChoice chooseProxy(bool https, std::string_view host) {
  ProxyChoice choice;
  if (noProxyNames(host)) return choice;
  const ProxyUrl proxy = splitProxyUrl(envOr(https ? "HTTPS_PROXY" : "HTTP_PROXY"));
  std::string server = proxy.url;
  if (auto scheme = server.find("://"); scheme != std::string::npos) server.erase(0, scheme + 3);
  if (auto slash = server.find('/'); slash != std::string::npos) server.erase(slash);
  if (server.empty()) {
    choice.source = ProxyChoice::Source::system;
    return choice;
  }
  choice.source = ProxyChoice::Source::environment;
  choice.server = wide(server);
  choice.user = wide(proxy.user);
  choice.password = wide(proxy.password);
  return choice;
}

// The strings WinHTTP allocates for a proxy configuration, freed with GlobalFree.
struct GlobalText {
  LPWSTR text = nullptr;
  GlobalText() = default;
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (text) GlobalFree(text);
  }
};

// The user's Internet settings: the proxy they name, with its bypass list after a "\n", and whether
// they also ask for automatic detection or a PAC script.
struct InternetSettings {
  std::optional<std::wstring> named;
  bool automatic = false;
  std::wstring autoConfigUrl;
};

InternetSettings internetSettings() {
  InternetSettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return settings;
  GlobalText autoConfig{}, proxy{}, bypass{};
  autoConfig.text = ie.lpszAutoConfigUrl;
  proxy.text = ie.lpszProxy;
  bypass.text = ie.lpszProxyBypass;
  settings.automatic = ie.fAutoDetect || autoConfig.text;
  if (autoConfig.text) settings.autoConfigUrl = autoConfig.text;
  if (proxy.text) settings.named = std::wstring(proxy.text) + (bypass.text ? L"\n" + std::wstring(bypass.text) : L"");
  return settings;
}

// The proxy that the user's Internet settings give the URL, for a WinHTTP older than the automatic
// proxy (before Windows 8.1): automatic detection and a PAC script through WinHttpGetProxyForUrl,
// else the proxy named there. nullopt: direct. The lookup runs on a synchronous session of its own,
// bounded by `limit` per operation.
std::optional<std::wstring> proxyOfInternetSettings(const InternetSettings& settings, const std::wstring& url,
                                                    std::chrono::milliseconds limit) {
  if (settings.automatic) {
    InternetHandle lookup(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    const int ms = static_cast<int>(std::min<long long>(limit.count(), 0x7fffffff));
    if (lookup.h && WinHttpSetTimeouts(lookup.h, ms, ms, ms, ms)) {
      WINHTTP_AUTOPROXY_OPTIONS options{};
      const bool script = !settings.autoConfigUrl.empty();
      options.dwFlags = script ? WINHTTP_AUTOPROXY_CONFIG_URL : WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = script ? 0 : WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      options.lpszAutoConfigUrl = script ? settings.autoConfigUrl.c_str() : nullptr;
      options.fAutoLogonIfChallenged = TRUE;
      WINHTTP_PROXY_INFO found{};
      if (WinHttpGetProxyForUrl(lookup.h, url.c_str(), &options, &found)) {
        GlobalText foundProxy{}, foundBypass{};
        foundProxy.text = found.lpszProxy;
        foundBypass.text = found.lpszProxyBypass;
        if (found.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && foundProxy.text)
          return std::wstring(foundProxy.text);
        return std::nullopt;
      }
    }
  }
  // The bypass list of the settings is WinHTTP's to apply: the proxy is set with it below.
  return settings.named;
}

// The state of one asynchronous request: WinHTTP reports each finished operation through the
// callback, so that waiting can stop at a limit (its own time-outs are per operation only).
// Closing the handle cancels what is pending, but the callback and a pending read use the state
// until WinHTTP says the handle is gone, which some WinHTTPs (Wine's) say only much later. So the
// state is shared: whichever of the caller and the closing callback lets go last frees it, and
// nobody waits for the closing.
class AsyncState {
 public:
  static AsyncState* create() { return new AsyncState(); }
  AsyncState(const AsyncState&) = delete;
  AsyncState& operator=(const AsyncState&) = delete;

  Result<> open(HINTERNET connect, const std::wstring& path, bool secure) {
    if (!done_) return failCode(GetLastError());
    handle_ = WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (!handle_) return failCode(GetLastError());
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
    if (!WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
      return failCode(GetLastError());
    constexpr DWORD kEvents = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
    owners_.fetch_add(1);  // the callback's, given back at the handle's closing
    if (WinHttpSetStatusCallback(handle_, &AsyncState::callback, kEvents, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      owners_.fetch_sub(1);
      return failCode(GetLastError());
    }
    return {};
  }

  // The caller's end: the handle is closed and the state freed once the callback is done with it.
  void release() {
    if (handle_) WinHttpCloseHandle(handle_);
    drop();
  }

  HINTERNET handle() const { return handle_; }
  char* buffer() { return buffer_.get(); }

  // Waits for the operation that `started` reports on; its failure, the time-out or the stop. Some
  // WinHTTPs (Wine's) may finish an operation before the call returns, however long it took,
  // so the deadline is checked again afterwards. A stop is looked for every kStopPoll.
  Result<> await(BOOL started, Clock::time_point deadline, const std::stop_token& cancel) {
    if (!started) return failCode(GetLastError());
    for (;;) {
      if (cancel.stop_requested()) return fail(ErrorKind::cancelled, std::string(kHttpStopped));
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      const auto slice = cancel.stop_possible() ? std::min(left, kStopPoll) : left;
      const DWORD wait = slice.count() > 0 ? static_cast<DWORD>(slice.count()) : 0;
      if (WaitForSingleObject(done_, wait) == WAIT_OBJECT_0) break;
      if (Clock::now() >= deadline) return failCode(ERROR_WINHTTP_TIMEOUT);
    }
    if (Clock::now() > deadline) return failCode(ERROR_WINHTTP_TIMEOUT);
    if (error_) return failCode(error_);
    return {};
  }

  // The bytes that the last query found available, or that the last read delivered.
  DWORD bytes() const { return bytes_; }

 private:
  AsyncState()
      : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), buffer_(std::make_unique<char[]>(kHttpChunkSize)) {}
  ~AsyncState() {
    if (done_) CloseHandle(done_);
  }

  void drop() {
    if (owners_.fetch_sub(1) == 1) delete this;
  }

  static void CALLBACK callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* self = reinterpret_cast<AsyncState*>(context);
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        self->error_ = 0;
        SetEvent(self->done_);
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        self->error_ = 0;
        self->bytes_ = *static_cast<DWORD*>(info);
        SetEvent(self->done_);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        self->error_ = 0;
        self->bytes_ = length;
        SetEvent(self->done_);
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        self->error_ = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
        SetEvent(self->done_);
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        self->drop();
        break;
      default:
        break;
    }
  }

  HANDLE done_;                     // auto-reset: one operation finished
  std::unique_ptr<char[]> buffer_;  // a pending read writes here until the handle is gone
  HINTERNET handle_ = nullptr;
  std::atomic<int> owners_{1};
  DWORD error_ = 0;
  DWORD bytes_ = 0;
};

struct AsyncRequest {
  AsyncState* state = AsyncState::create();
  AsyncRequest() = default;
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  ~AsyncRequest() { state->release(); }
  AsyncState* operator->() const { return state; }
};

// A header of the response as text; "" when it has none.
std::string headerText(HINTERNET h, DWORD query) {
  wchar_t text[512];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(h, query, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX)) return "";
  return win::narrow(std::wstring_view(text, size / sizeof(wchar_t)));
}

// The Content-Length of the response; nullopt when it has none or it is no number.
std::optional<unsigned long long> contentLength(HINTERNET h) {
  const std::string digits = headerText(h, WINHTTP_QUERY_CONTENT_LENGTH);
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  unsigned long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

Result<> setDword(HINTERNET h, DWORD option, DWORD value) {
  if (!WinHttpSetOption(h, option, &value, sizeof value)) return failCode(GetLastError());
  return {};
}

// The proxy still asks after what we could offer it.
std::unexpected<Error> proxyRefused() {
  return fail(ErrorKind::proxyAuth, "HTTP: the proxy asks for authentication (407)");
}

// Answers a proxy's challenge: Negotiate or NTLM with the logged-on account, Basic with the user of
// the proxy URL. False when none of them can be offered.
bool offerProxyCredentials(HINTERNET h, const ProxyChoice& proxy) {
  DWORD supported = 0, first = 0, target = 0;
  if (!WinHttpQueryAuthSchemes(h, &supported, &first, &target)) return false;
  for (DWORD scheme : {WINHTTP_AUTH_SCHEME_NEGOTIATE, WINHTTP_AUTH_SCHEME_NTLM}) {
    if (supported & scheme)
      return WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr, nullptr);
  }
  if ((supported & WINHTTP_AUTH_SCHEME_BASIC) && !proxy.user.empty()) {
    return WinHttpSetCredentials(h, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, proxy.user.c_str(),
                                 proxy.password.c_str(), nullptr);
  }
  return false;
}

}  // namespace

Result<int> httpGet(const HttpRequest& request, const HttpStatusHandler& onStatus, const HttpChunkHandler& onChunk,
                    const HttpHeadHandler& onHead) {
  const Clock::time_point headersDeadline = Clock::now() + request.timeout;
  const std::chrono::milliseconds stall = request.stall.count() > 0 ? request.stall : request.timeout;

  std::wstring url = wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failCode(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return failCode(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                      std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);

  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const ProxyChoice proxy = chooseProxy(secure, win::narrow(host));
  // No agent name: the caller's headers are the only ones we add. The system's proxy is WinHTTP's
  // automatic one (Windows 8.1 on); an older WinHTTP refuses that access type, and the user's
  // Internet settings are read here instead.
  const auto open = [](DWORD access, const wchar_t* server) {
    return WinHttpOpen(nullptr, access, server ? server : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                       WINHTTP_FLAG_ASYNC);
  };
  // A proxy given as "server\nbypass list", as the settings hold it.
  const auto openNamed = [](const std::wstring& named) {
    const std::size_t split = named.find(L'\n');
    const std::wstring server = named.substr(0, split);
    const std::wstring bypass = split == std::wstring::npos ? L"" : named.substr(split + 1);
    return WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, server.c_str(),
                       bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), WINHTTP_FLAG_ASYNC);
  };
  InternetHandle session;
  if (proxy.source == ProxyChoice::Source::environment) {
    session.h = open(WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.server.c_str());
  } else if (proxy.source == ProxyChoice::Source::system) {
    // Settings that name a proxy and nothing automatic are taken as they are, by every WinHTTP.
    const InternetSettings settings = internetSettings();
    if (!settings.automatic && settings.named) {
      session.h = openNamed(*settings.named);
    } else {
      session.h = open(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr);
      if (!session.h && GetLastError() == ERROR_INVALID_PARAMETER) {
        const auto found = proxyOfInternetSettings(settings, url, request.timeout);
        session.h = found ? openNamed(*found) : open(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr);
      }
    }
  } else {
    session.h = open(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr);
  }
  if (!session.h) return failCode(GetLastError());
  InternetHandle connect(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connect.h) return failCode(GetLastError());

  AsyncRequest req;
  if (auto r = req->open(connect.h, path, secure); !r) return std::unexpected(r.error());
  HINTERNET h = req->handle();
  // Our limits are the ones that count; WinHTTP's own per operation only keep a WinHTTP that
  // finishes an operation inside the call (Wine's) from blocking longer than they.
  const auto clamp = [](std::chrono::milliseconds ms) {
    return static_cast<int>(std::min<long long>(ms.count(), 0x7fffffff));
  };
  const int headersMs = clamp(request.timeout);
  if (!WinHttpSetTimeouts(h, headersMs, headersMs, headersMs, std::max(headersMs, clamp(stall))))
    return failCode(GetLastError());
  for (auto [option, value] : {std::pair<DWORD, DWORD>{WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES},
                               {WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP},
                               {WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kHttpMaxRequests - 1},
                               {WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW}}) {
    if (auto r = setDword(h, option, value); !r) return std::unexpected(r.error());
  }
  // Known credentials are offered before the first challenge too: a WinHTTP that fails a tunnel's
  // 407 as a TLS failure (Wine's) never lets the challenge be answered.
  if (!proxy.user.empty()) {
    for (auto [option, text] :
         {std::pair{WINHTTP_OPTION_PROXY_USERNAME, &proxy.user}, {WINHTTP_OPTION_PROXY_PASSWORD, &proxy.password}}) {
      if (!WinHttpSetOption(h, option, const_cast<wchar_t*>(text->c_str()), static_cast<DWORD>(text->size())))
        return failCode(GetLastError());
    }
  }
  if (!request.headers.empty()) {
    std::wstring lines;
    for (const auto& header : request.headers) lines += wide(header.name + ": " + header.value + "\r\n");
    if (!WinHttpAddRequestHeaders(h, lines.c_str(), static_cast<DWORD>(-1),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return failCode(GetLastError());
  }

  // A proxy's challenge is answered once; the request is then sent again.
  DWORD status = 0;
  for (bool answered = false;; answered = true) {
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(req.state);
    if (auto r =
            req->await(WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context),
                       headersDeadline, request.cancel);
        !r)
      return std::unexpected(r.error());
    if (auto r = req->await(WinHttpReceiveResponse(h, nullptr), headersDeadline, request.cancel); !r)
      return std::unexpected(r.error());
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
      return failCode(GetLastError());
    if (status != 407) break;
    if (answered || !offerProxyCredentials(h, proxy)) return proxyRefused();
  }
  std::optional<unsigned long long> announced = contentLength(h);
  if (onHead) {
    onHead({.length = announced,
            .etag = headerText(h, WINHTTP_QUERY_ETAG),
            .lastModified = headerText(h, WINHTTP_QUERY_LAST_MODIFIED),
            .contentRange = headerText(h, WINHTTP_QUERY_CONTENT_RANGE)});
  }
  if (auto r = onStatus(static_cast<int>(status)); !r) return std::unexpected(r.error());

  char* buffer = req->buffer();
  for (unsigned long long received = 0;;) {
    // Asking what is available first keeps a read from waiting for a whole buffer of a slow body.
    if (auto r = req->await(WinHttpQueryDataAvailable(h, nullptr), Clock::now() + stall, request.cancel); !r)
      return std::unexpected(r.error());
    DWORD want = std::min(req->bytes(), static_cast<DWORD>(kHttpChunkSize));
    if (want > 0) {
      if (auto r = req->await(WinHttpReadData(h, buffer, want, nullptr), Clock::now() + stall, request.cancel); !r)
        return std::unexpected(r.error());
    }
    if (want == 0 || req->bytes() == 0) {
      // WinHTTP ends a body that the connection cut short as if it were whole.
      if (announced && received != *announced)
        return fail(ErrorKind::network, "HTTP: the connection closed after " + std::to_string(received) + " of " +
                                            std::to_string(*announced) + " bytes");
      return static_cast<int>(status);
    }
    received += req->bytes();
    if (auto r = onChunk(std::string_view(buffer, req->bytes())); !r) return std::unexpected(r.error());
  }
}

}  // namespace kelm::os
