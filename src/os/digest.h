// SHA-256 over bytes fed in pieces (BCrypt on Windows, OpenSSL's libcrypto on POSIX). Failures of
// the crypto library are values with its text. One object per computation, not shared between
// threads; different objects may be used on different threads at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  static Result<Sha256> start();

  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  ~Sha256();

  Result<> update(std::string_view bytes);
  // The digest of everything fed so far; the object takes no more bytes afterwards.
  Result<Sha256Digest> finish();

 private:
  struct State;
  explicit Sha256(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kelm::os
