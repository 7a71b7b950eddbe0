// Failures are values: an Error carries the message text of the facility that failed, and a
// Result<T> is either the value or that Error. Nothing is thrown across our own functions.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kelm {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

// fail("text") converts to any Result<T> holding that failure.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace kelm
