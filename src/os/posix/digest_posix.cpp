/*
 * Computes SHA-256 over bytes that arrive in pieces, through OpenSSL's EVP calls. start() sets up
 * a context, update() feeds it as often as needed, and finish() ends it and gives the digest. The
 * context belongs to the object and moves with it, so a moved-from object must not be fed.
 */
#include "os/digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace kelm::os {
namespace {

std::unexpected<Error> failCrypto(std::string_view what) {
  char text[256] = "unknown error";
  // With OpenSSL's error queue empty, the text stays "unknown error".
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
  return fail(std::string("SHA-256 ") + std::string(what) + ": " + text);
}

}  // namespace

struct Sha256::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx;
};

Sha256::Sha256(std::unique_ptr<State> state) : state_(std::move(state)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
// Defined here because destroying the state needs the complete State.
Sha256::~Sha256() = default;

Result<Sha256> Sha256::start() {
  auto state = std::make_unique<State>();
  state->ctx.reset(EVP_MD_CTX_new());
  if (!state->ctx || EVP_DigestInit_ex(state->ctx.get(), EVP_sha256(), nullptr) != 1) return failCrypto("start");
  return Sha256(std::move(state));
}

Result<> Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1) return failCrypto("update");
  return {};
}

Result<Sha256Digest> Sha256::finish() {
  Sha256Digest digest{};
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(state_->ctx.get(), digest.data(), &n) != 1 || n != digest.size()) return failCrypto("finish");
  return digest;
}

}  // namespace kelm::os
