// ECDSA signatures on the NIST P-256 curve with SHA-256 (BCrypt on Windows, OpenSSL's libcrypto on
// POSIX): how the launcher checks that an update manifest comes from the maker. Stateless; safe on
// any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

// The public key as an uncompressed point: 0x04, then X and Y, 32 bytes each.
inline constexpr std::size_t kP256PublicKeySize = 65;
// A signature as r and s, 32 bytes each, big-endian.
inline constexpr std::size_t kP256SignatureSize = 64;

// Whether `signature` signs the SHA-256 of `message` under `publicKey`. A signature of the wrong
// size, one whose s lies in the upper half of the curve order (every signature has a twin with
// s' = n - s that verifies too; only the lower form is taken, so a signature has one form) or one
// that does not verify is false. Failures: a key of the wrong size or not on the
// curve, and the crypto library's own failures, with its text.
// Whether s of r and s (64 bytes) lies in 1 … n/2, n the order of P-256.
bool p256LowS(std::string_view signature);

Result<bool> verifyP256(std::string_view publicKey, std::string_view message, std::string_view signature);

}  // namespace kelm::os
