#include "os/http.h"

#include <algorithm>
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
    case ERROR_WINHTTP_TIMEOUT: return "The operation timed out";
    case ERROR_WINHTTP_INVALID_URL: return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "The URL does not use a recognised protocol";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "The server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "The connection with the server was reset or terminated";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server response could not be parsed";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "The redirection failed";
    case ERROR_WINHTTP_SECURE_FAILURE: return "A security error occurred in the server's certificate";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "The server's certificate is not for this host name";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "The server's certificate was issued by an untrusted authority";
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return "The response headers are too large";
    default: return "";
  }
}

std::unexpected<Error> failCode(DWORD code) {
  std::string text = winHttpText(code);
  auto failure = text.empty() ? win::failWin("HTTP", code) : fail("HTTP: " + text);
  if (code == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) failure.error().kind = ErrorKind::tooLarge;
  return failure;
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

// The proxy of the environment for a URL of that scheme, in WinHTTP's terms: "host:port" and a
// bypass list. One proxy serves the whole exchange, redirects included (WinHTTP follows them
// itself), and WinHTTP does not reliably take a per-scheme list.
struct ProxyConfig {
  DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
  std::wstring server;
  std::wstring bypass;
};

ProxyConfig proxyFromEnvironment(bool https) {
  ProxyConfig config;
  std::string server = envOr(https ? "HTTPS_PROXY" : "HTTP_PROXY");
  if (auto scheme = server.find("://"); scheme != std::string::npos) server.erase(0, scheme + 3);
  if (auto slash = server.find('/'); slash != std::string::npos) server.erase(slash);
  if (server.empty()) return config;
  // NO_PROXY names hosts with their subdomains ("example.com", ".example.com"); "*" means every host.
  std::string bypass, noProxy = envOr("NO_PROXY");
  for (std::size_t start = 0; start <= noProxy.size();) {
    std::size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string entry = noProxy.substr(start, end - start);
    start = end + 1;
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry == "*") return config;
    if (entry.empty()) continue;
    bypass += (bypass.empty() ? "" : ";") + entry + ";*." + entry;
  }
  config.access = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  config.server = wide(server);
  config.bypass = wide(bypass);
  return config;
}

// One asynchronous request: WinHTTP reports each finished operation through the callback, so
// that waiting can stop at the exchange's deadline (its own time-outs are per operation only).
// Closing the handle cancels what is pending; the object lives until WinHTTP says the handle is
// gone, as the callback and a pending read still use it until then.
class AsyncRequest {
 public:
  AsyncRequest()
      : done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), closed_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  AsyncRequest(const AsyncRequest&) = delete;
  AsyncRequest& operator=(const AsyncRequest&) = delete;
  ~AsyncRequest() {
    if (handle_) {
      WinHttpCloseHandle(handle_);
      if (watched_) WaitForSingleObject(closed_, INFINITE);
    }
    if (done_) CloseHandle(done_);
    if (closed_) CloseHandle(closed_);
  }

  Result<> open(HINTERNET connect, const std::wstring& path, bool secure) {
    if (!done_ || !closed_) return failCode(GetLastError());
    handle_ = WinHttpOpenRequest(connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (!handle_) return failCode(GetLastError());
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
    if (!WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) return failCode(GetLastError());
    constexpr DWORD kEvents = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
    if (WinHttpSetStatusCallback(handle_, &AsyncRequest::callback, kEvents, 0) == WINHTTP_INVALID_STATUS_CALLBACK)
      return failCode(GetLastError());
    watched_ = true;
    return {};
  }

  HINTERNET handle() const { return handle_; }

  // Waits for the operation that `started` reports on; its failure, or the time-out. Some
  // WinHTTPs (Wine's) may finish an operation before the call returns, however long it took,
  // so the deadline is checked again afterwards.
  Result<> await(BOOL started, Clock::time_point deadline) {
    if (!started) return failCode(GetLastError());
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    DWORD wait = left > 0 ? static_cast<DWORD>(left) : 0;
    if (WaitForSingleObject(done_, wait) != WAIT_OBJECT_0 || Clock::now() > deadline)
      return failCode(ERROR_WINHTTP_TIMEOUT);
    if (error_) return failCode(error_);
    return {};
  }

  // The bytes that the last query found available, or that the last read delivered.
  DWORD bytes() const { return bytes_; }

 private:
  static void CALLBACK callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* self = reinterpret_cast<AsyncRequest*>(context);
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
        SetEvent(self->closed_);
        break;
      default:
        break;
    }
  }

  HANDLE done_;    // auto-reset: one operation finished
  HANDLE closed_;  // the request handle is gone
  HINTERNET handle_ = nullptr;
  bool watched_ = false;
  DWORD error_ = 0;
  DWORD bytes_ = 0;
};

// The Content-Length of the response; nullopt when it has none or it is no number.
std::optional<unsigned long long> contentLength(HINTERNET h) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  std::wstring_view digits(text, size / sizeof(wchar_t));
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  unsigned long long n = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - L'0');
  }
  return n;
}

Result<> setDword(HINTERNET h, DWORD option, DWORD value) {
  if (!WinHttpSetOption(h, option, &value, sizeof value)) return failCode(GetLastError());
  return {};
}

}  // namespace

Result<int> httpGet(const HttpRequest& request, const HttpStatusHandler& onStatus, const HttpChunkHandler& onChunk,
                    const HttpLengthHandler& onLength) {
  const Clock::time_point deadline = Clock::now() + request.timeout;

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
  ProxyConfig proxy = proxyFromEnvironment(secure);
  // No agent name: the caller's headers are the only ones we add.
  InternetHandle session(WinHttpOpen(nullptr, proxy.access,
                                     proxy.server.empty() ? WINHTTP_NO_PROXY_NAME : proxy.server.c_str(),
                                     proxy.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : proxy.bypass.c_str(),
                                     WINHTTP_FLAG_ASYNC));
  if (!session.h) return failCode(GetLastError());
  InternetHandle connect(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (!connect.h) return failCode(GetLastError());

  // Declared after the connection, so it is closed (and waited for) first.
  auto buffer = std::make_unique<char[]>(kHttpChunkSize);
  AsyncRequest req;
  if (auto r = req.open(connect.h, path, secure); !r) return std::unexpected(r.error());
  HINTERNET h = req.handle();
  // The exchange's deadline is the one limit; each operation may use all of it.
  int perOperation = static_cast<int>(std::min<long long>(request.timeout.count(), 0x7fffffff));
  if (!WinHttpSetTimeouts(h, perOperation, perOperation, perOperation, perOperation)) return failCode(GetLastError());
  for (auto [option, value] : {std::pair<DWORD, DWORD>{WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES},
                               {WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP},
                               {WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, kHttpMaxRequests - 1}}) {
    if (auto r = setDword(h, option, value); !r) return std::unexpected(r.error());
  }
  if (!request.headers.empty()) {
    std::wstring lines;
    for (const auto& header : request.headers) lines += wide(header.name + ": " + header.value + "\r\n");
    if (!WinHttpAddRequestHeaders(h, lines.c_str(), static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
      return failCode(GetLastError());
  }

  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&req);
  if (auto r = req.await(WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context), deadline); !r)
    return std::unexpected(r.error());
  if (auto r = req.await(WinHttpReceiveResponse(h, nullptr), deadline); !r) return std::unexpected(r.error());

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return failCode(GetLastError());
  std::optional<unsigned long long> announced = contentLength(h);
  if (onLength) onLength(announced);
  if (auto r = onStatus(static_cast<int>(status)); !r) return std::unexpected(r.error());

  for (unsigned long long received = 0;;) {
    // Asking what is available first keeps a read from waiting for a whole buffer of a slow body.
    if (auto r = req.await(WinHttpQueryDataAvailable(h, nullptr), deadline); !r) return std::unexpected(r.error());
    DWORD want = std::min(req.bytes(), static_cast<DWORD>(kHttpChunkSize));
    if (want > 0) {
      if (auto r = req.await(WinHttpReadData(h, buffer.get(), want, nullptr), deadline); !r)
        return std::unexpected(r.error());
    }
    if (want == 0 || req.bytes() == 0) {
      // WinHTTP ends a body that the connection cut short as if it were whole.
      if (announced && received != *announced)
        return fail("HTTP: the connection closed after " + std::to_string(received) + " of " +
                    std::to_string(*announced) + " bytes");
      return static_cast<int>(status);
    }
    received += req.bytes();
    if (auto r = onChunk(std::string_view(buffer.get(), req.bytes())); !r) return std::unexpected(r.error());
  }
}

}  // namespace kelm::os
