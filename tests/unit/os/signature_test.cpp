/*
 * Checks the P-256 signature verifier against fixed vectors: one key, one message and one openssl
 * signature that must hold, and variants of them that must not. Small helpers decode the vectors
 * and damage them by one bit or one lead byte, so that each row differs from the valid case in a
 * single respect. The tests keep two outcomes apart: a bad signature is an answer of false, while
 * a malformed key is an error.
 */
#include "os/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base64.h"

namespace kelm::os {
namespace {

// tests/support/update-test-key.pem and a second key that signed nothing here.
constexpr std::string_view kTestKey =
    "BPLHDW9oHL9gcebw+FwJuOSVO6HaABmLcMPkkyhxPuzb3wVDqicK75o4H14Mesg2Am3HzntFi+Vmnd5ggeiCKGY=";
constexpr std::string_view kOtherKey =
    "BDi1TpU/PtxMlylx7niREFYU1ySLQPsNSa7qP2cC6k6XwRxCeJ+TDscZxMPISRps+0BY8WgUHHsirvjNTqdWtsA=";
constexpr std::string_view kMessage = "{\"version\": \"1.6.0\"}\n";
// The test key's signature of kMessage, as openssl made it (tools/release.py sign).
constexpr std::string_view kSignature =
    "XGYGPa6MSo2F487uR0vdxkIvnsGF6dSulNjRfAwr1t1tUjj+i9Z/5eWTa8+boWYYXKb0vTYRjsAW4VG44GO/qg==";
// Its twin: the same r with n - s, which the ECDSA equations take as well.
constexpr std::string_view kHighSTwin =
    "XGYGPa6MSo2F487uR0vdxkIvnsGF6dSulNjRfAwr1t2SrccAdCmAGxpslDBkXpnnYEAF8HEGD8Tc2HkKG/9lpw==";

std::string bytes(std::string_view base64) { return decodeBase64(base64).value(); }

// Two digits make one byte, so the 64-digit values of s below become 32 bytes. An odd last digit
// is dropped, and empty input gives an empty string.
std::string decodeHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// Works on its own copy, so the valid vector stays intact for the other rows. The index must lie
// inside the text. Index 3 of the message turns the 'e' of "version" into 'd'.
std::string flipped(std::string text, std::size_t index) {
  text[index] = static_cast<char>(text[index] ^ 0x01);
  return text;
}

std::string withLead(std::string key, char lead) {
  key[0] = lead;
  return key;
}

TEST(VerifyP256, AnswersWhetherTheSignatureHolds) {
  const std::string key = bytes(kTestKey);
  const std::string sig = bytes(kSignature);
  const std::string message(kMessage);
  const struct {
    const char* name;
    std::string key, message, signature;
    bool valid;
  } cases[] = {
      {"valid", key, message, sig, true},
      {"bit flipped in the manifest", key, flipped(message, 3), sig, false},
      {"one more byte in the manifest", key, message + " ", sig, false},
      {"bit flipped in r", key, message, flipped(sig, 0), false},
      {"bit flipped in s", key, message, flipped(sig, 63), false},
      {"another key", bytes(kOtherKey), message, sig, false},
      {"signature truncated", key, message, sig.substr(0, 63), false},
      {"signature empty", key, message, "", false},
      {"signature too long", key, message, sig + "x", false},
      {"r and s zero", key, message, std::string(64, '\0'), false},
      {"r and s all ones (beyond the curve order)", key, message, std::string(64, '\xff'), false},
      {"the high-S twin of the valid signature", key, message, bytes(kHighSTwin), false},
  };
  // Even signatures of the wrong length must come back as a verdict of false, so an error stops
  // the test before the verdict is read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto verdict = verifyP256(c.key, c.message, c.signature);
    ASSERT_TRUE(verdict) << verdict.error().message;
    EXPECT_EQ(*verdict, c.valid);
  }
}

// The order n is odd, so (n - 1) / 2 and (n + 1) / 2 are neighbours that add up to n: the last
// digits a8 and a9 mark the exact border. Of s and n - s just one is low, which leaves one
// accepted form for each signature.
TEST(P256LowS, TakesOnlyTheLowerHalfOfTheOrder) {
  const std::string r(32, '\x5c');
  // The signature is r and then s, 32 bytes each; r stays fixed because only s decides here.
  const auto withS = [&r](std::string_view s) { return r + decodeHex(s); };
  const struct {
    const char* name;
    std::string signature;
    bool low;
  } cases[] = {
      {"s = 1", withS("0000000000000000000000000000000000000000000000000000000000000001"), true},
      {"s = (n - 1) / 2", withS("7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8"), true},
      {"s = (n + 1) / 2", withS("7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a9"), false},
      {"s = n - 1", withS("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550"), false},
      {"s = 0", withS(std::string(64, '0')), false},
      {"the test key's signature", bytes(kSignature), true},
      {"its twin", bytes(kHighSTwin), false},
      {"63 bytes", bytes(kSignature).substr(1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(p256LowS(c.signature), c.low) << c.name;
}

// The intact key is 65 bytes with lead byte 04. Cutting it to 64, or changing the lead to 02 at
// full length, must give an error and not a verdict.
TEST(VerifyP256, KeysThatAreNoPointFail) {
  const std::string key = bytes(kTestKey);
  const std::string sig = bytes(kSignature);
  const struct {
    const char* name;
    std::string key;
  } cases[] = {
      {"empty", ""},
      {"truncated", key.substr(0, 64)},
      {"compressed lead byte", withLead(key, '\x02')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(verifyP256(c.key, kMessage, sig));
  }
}

TEST(VerifyP256, APointOffTheCurveNeverVerifies) {
  // libcrypto refuses such a key at import; Wine's BCrypt takes it and then finds no signature good.
  const auto verdict = verifyP256(flipped(bytes(kTestKey), 64), kMessage, bytes(kSignature));
  // Both outcomes pass, an error or a verdict of false. The error is tested first because only a
  // result without one may be dereferenced.
  EXPECT_TRUE(!verdict || !*verdict);
}

}  // namespace
}  // namespace kelm::os
