/*
 * Computes SHA-256 with BCrypt: start opens the provider and creates the hash, update feeds it any
 * number of times, and finish reads the digest. State owns both handles for the life of the
 * object. A finished hash takes no more data, so another digest needs another start.
 */
#include "os/digest.h"

#include <algorithm>
#include <climits>
#include <string>

#include "os/win/windows_internal.h"
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

namespace kelm::os {
struct Sha256::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The hash is destroyed before the provider it came from; the null tests cover a start that
  // failed halfway.
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

// These members are defined here because unique_ptr can delete State only where the type is
// complete.
Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

Result<Sha256> Sha256::start() {
  auto state = std::make_unique<State>();
  if (NTSTATUS s = BCryptOpenAlgorithmProvider(&state->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0); !BCRYPT_SUCCESS(s))
    return win::failBCrypt("SHA-256", "start", s);
  // Since Windows 7 BCrypt keeps the hash object itself when given no buffer.
  if (NTSTATUS s = BCryptCreateHash(state->alg, &state->hash, nullptr, 0, nullptr, 0, 0); !BCRYPT_SUCCESS(s))
    return win::failBCrypt("SHA-256", "start", s);
  return Sha256(std::move(state));
}

Result<> Sha256::update(std::string_view bytes) {
  while (!bytes.empty()) {
    // BCrypt takes a 32-bit length, so larger input goes in pieces: 5000000000 bytes become
    // 4294967295 and then 705032705.
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), ULONG_MAX));
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    if (NTSTATUS s = BCryptHashData(state_->hash, data, n, 0); !BCRYPT_SUCCESS(s))
      return win::failBCrypt("SHA-256", "update", s);
    bytes.remove_prefix(n);
  }
  return {};
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  if (NTSTATUS s = BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
      !BCRYPT_SUCCESS(s))
    return win::failBCrypt("SHA-256", "finish", s);
  return digest;
}

}  // namespace kelm::os
