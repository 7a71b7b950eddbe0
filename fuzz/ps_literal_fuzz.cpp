// libFuzzer target for PowerShell single-quoted literals: for any text, the literal read back by
// PowerShell's rules (every one of the five single-quote characters ends it unless another follows)
// is exactly the text, and the reading ends at the literal's last byte.
#include <cstdint>

#include "base/quote.h"
#include "fuzz_support.h"
#include "support/ps_reader.h"

using kelm::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kelm::fuzz::bytesOf(data, size);
  const std::string literal = kelm::psLiteral(text);
  std::size_t pos = 0;
  const auto read = kelm::test::readPsLiteral(literal, pos);
  require(read.has_value(), "the literal is closed", literal);
  require(*read == text, "the literal reads back as the text", literal);
  require(pos == literal.size(), "the literal ends where it was closed", literal);

  // Inside a script line the literal is followed by more code, which must stay outside it.
  const std::string line = "$x = " + literal + "; 'next'";
  const auto inLine = kelm::test::psLiteralAfter(line, "$x = ");
  require(inLine == std::string(text), "the literal in a line reads back as the text", line);
  return 0;
}
