/*
 * Verifies a P-256 signature over the SHA-256 of a message with libcrypto. verifyP256 checks the
 * key's form, imports the point, turns away what p256LowS rejects, re-encodes r and s as DER and
 * runs the digest verification. A signature that does not match is the value false, whereas a bad
 * key or a failed preparation step is an error that failCrypto words from OpenSSL's error queue.
 */
#include "os/signature.h"

#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace kelm::os {
namespace {

// Uses the oldest queued error and then empties the queue, so that a later failure does not report
// a stale reason; with nothing queued the text stays "unknown error".
std::unexpected<Error> failCrypto(std::string_view what) {
  char text[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return fail("ECDSA " + std::string(what) + ": " + text);
}

template <auto Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG_free>>;

Result<PKey> importKey(std::string_view point) {
  char group[] = "prime256v1";
  std::string bytes(point);
  // The parameters only point at group and bytes, so both must live until EVP_PKEY_fromdata has
  // read them.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, bytes.data(), bytes.size()),
      OSSL_PARAM_construct_end(),
  };
  PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) != 1) {
    return failCrypto("public key");
  }
  return PKey(key);
}

// r and s as the DER sequence that libcrypto verifies.
Result<std::string> derSignature(std::string_view rs) {
  // Reads 64 bytes without checking the length; verifyP256 calls this only after p256LowS has
  // accepted the size.
  const auto* raw = reinterpret_cast<const unsigned char*>(rs.data());
  Signature sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(raw, 32, nullptr);
  BIGNUM* s = BN_bin2bn(raw + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes over r and s only when it succeeds, so on failure they are still ours to
  // free; BN_free accepts null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return failCrypto("signature");
  }
  // The first call only measures. A 33-byte r (a zero byte before a set top bit) and a 32-byte s
  // need 2 + 35 + 34 = 71 bytes.
  const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (size <= 0) return failCrypto("signature");
  std::string der(static_cast<std::size_t>(size), '\0');
  // The encoder moves this pointer past what it wrote, so it gets a copy and not the string's own.
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_ECDSA_SIG(sig.get(), &out);
  return der;
}

}  // namespace

Result<bool> verifyP256(std::string_view publicKey, std::string_view message, std::string_view signature) {
  // The size is tested first, so an empty key is never indexed.
  if (publicKey.size() != kP256PublicKeySize || publicKey[0] != 0x04) {
    return fail("ECDSA public key: not an uncompressed P-256 point");
  }
  auto key = importKey(publicKey);
  if (!key) return std::unexpected(key.error());
  if (!p256LowS(signature)) return false;
  const auto der = derSignature(signature);
  if (!der) return std::unexpected(der.error());
  MdContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key->get()) != 1) {
    return failCrypto("verify");
  }
  const int verdict = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der->data()), der->size(),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
  ERR_clear_error();  // a signature that does not verify leaves its reason queued
  return verdict == 1;
}

}  // namespace kelm::os
