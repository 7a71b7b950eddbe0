#include "os/signature.h"

#include <array>
#include <cstring>

namespace kelm::os {

namespace {

// (n - 1) / 2 for the order n of P-256, big-endian.
constexpr std::array<unsigned char, 32> kHalfOrder = {
    0x7f, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x00, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xde, 0x73, 0x7d, 0x56, 0xd3, 0x8b, 0xcf, 0x42, 0x79, 0xdc, 0xe5, 0x61, 0x7e, 0x31, 0x92, 0xa8,
};

}  // namespace

bool p256LowS(std::string_view signature) {
  if (signature.size() != kP256SignatureSize) return false;
  const char* s = signature.data() + kHalfOrder.size();
  // Big-endian numbers of one length compare as their bytes do; s = 0 is no signature either.
  const bool zero = signature.substr(kHalfOrder.size()).find_first_not_of('\0') == std::string_view::npos;
  return !zero && std::memcmp(s, kHalfOrder.data(), kHalfOrder.size()) <= 0;
}

}  // namespace kelm::os
