/*
 * Verifies an ECDSA P-256 signature over the SHA-256 digest of a message with BCrypt. The key is
 * checked and imported first, then the signature's form is tested, then the message is hashed and
 * the digest verified. The outcome has three ways: true, false for a signature that is turned
 * down, and an error when the key is unusable or a system call fails.
 */
#include "os/signature.h"

#include <cstring>
#include <string>
#include <vector>

#include "os/digest.h"
#include "os/win/windows_internal.h"
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

namespace kelm::os {
namespace {

constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);  // STATUS_INVALID_SIGNATURE
constexpr ULONG kCoordinateSize = 32;

// Both start null, so an early return releases just what was opened; the key goes before the
// provider that made it.
struct Handles {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  ~Handles() {
    if (key) BCryptDestroyKey(key);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

// The point without its 0x04 lead, behind the blob header BCrypt expects.
std::vector<UCHAR> publicBlob(std::string_view point) {
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kCoordinateSize};
  // 8 header bytes and two 32-byte coordinates, X then Y: 72 in all.
  std::vector<UCHAR> blob(sizeof header + 2 * kCoordinateSize);
  std::memcpy(blob.data(), &header, sizeof header);
  // Reads 64 bytes past the lead without a check of its own, so the caller must have tested the
  // point's size.
  std::memcpy(blob.data() + sizeof header, point.data() + 1, 2 * kCoordinateSize);
  return blob;
}

}  // namespace

Result<bool> verifyP256(std::string_view publicKey, std::string_view message, std::string_view signature) {
  if (publicKey.size() != kP256PublicKeySize || publicKey[0] != 0x04) {
    return fail("ECDSA public key: not an uncompressed P-256 point");
  }
  Handles h;
  if (NTSTATUS s = BCryptOpenAlgorithmProvider(&h.alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0); !BCRYPT_SUCCESS(s))
    return win::failBCrypt("ECDSA", "start", s);
  std::vector<UCHAR> blob = publicBlob(publicKey);
  if (NTSTATUS s = BCryptImportKeyPair(h.alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &h.key, blob.data(),
                                       static_cast<ULONG>(blob.size()), 0);
      !BCRYPT_SUCCESS(s))
    return win::failBCrypt("ECDSA", "public key", s);
  // Stands after the import, so a bad key is an error even when the signature would be turned down
  // too.
  if (!p256LowS(signature)) return false;

  auto sha = Sha256::start();
  if (!sha) return std::unexpected(sha.error());
  if (auto fed = sha->update(message); !fed) return std::unexpected(fed.error());
  auto digest = sha->finish();
  if (!digest) return std::unexpected(digest.error());

  // BCrypt takes a non-const pointer, hence the copy.
  std::string sig(signature);
  const NTSTATUS s = BCryptVerifySignature(h.key, nullptr, digest->data(), static_cast<ULONG>(digest->size()),
                                           reinterpret_cast<PUCHAR>(sig.data()), static_cast<ULONG>(sig.size()), 0);
  if (BCRYPT_SUCCESS(s)) return true;
  // This one status means "does not match"; other failures say nothing about the signature and
  // stay errors.
  if (s == kInvalidSignature) return false;
  return win::failBCrypt("ECDSA", "verify", s);
}

}  // namespace kelm::os
