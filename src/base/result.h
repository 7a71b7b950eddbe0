// Failures are values: an Error carries the message text of the facility that failed and what kind
// of failure it is, and a Result<T> is either the value or that Error. Nothing is thrown across our
// own functions. Programs decide by the kind (and an HTTP status), never by the text: the text is
// for the log and the user.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kelm {

enum class ErrorKind {
  other,
  notFound,    // the file, folder or program is not there
  httpStatus,  // the server answered with a status we do not take (Error::httpStatus)
  refused,     // one of our rules refused it (an address, a signature, a link, a folder's owner)
  io,          // the system failed a call (reading, writing, listing, a pipe)
  cancelled,   // the user declined or dismissed it
  tooLarge,    // more than the HTTP client takes: the response headers of an answer
  network,     // the exchange did not happen or was cut: name lookup, connection, TLS, a time-out
  proxyAuth,   // the proxy still asks for credentials after those we have were offered
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;
  int httpStatus = 0;  // the answer's status when kind is ErrorKind::httpStatus, else 0

  bool is(ErrorKind k) const { return kind == k; }
};

// std::expected that may not be dropped: a call whose Result is ignored does not compile (with
// -Werror); a deliberate "(void)call();" says beside it why the failure does not matter.
template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  // What the monadic operations of std::expected (libstdc++ 13 on) hand back.
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
};

// fail("text") converts to any Result<T> holding that failure (of kind other).
[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{std::move(message), kind});
}

// An answer with a status we do not take.
[[nodiscard]] inline std::unexpected<Error> failHttp(int status, std::string message) {
  return std::unexpected(Error{std::move(message), ErrorKind::httpStatus, status});
}

// The same failure told in other words: the kind and status of `cause`, the text `message`.
[[nodiscard]] inline std::unexpected<Error> failAs(const Error& cause, std::string message) {
  return std::unexpected(Error{std::move(message), cause.kind, cause.httpStatus});
}

}  // namespace kelm
