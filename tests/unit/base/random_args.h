// Random argument vectors and raw command lines for the quoting round trips: built from the
// characters that the Windows rules treat specially (quotes, backslash runs, blanks), plus letters
// and Greek, so that every combination of them comes up within a few thousand draws.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace kelm::test {

class RandomArgs {
 public:
  explicit RandomArgs(unsigned seed) : random_(seed) {}

  // One argument of 0 to 12 pieces; pieces are letters, Greek, blanks, quotes and backslash runs.
  std::string argument() {
    static const char* const kPieces[] = {"a", "Z", "ω", "Ά", " ", "\t", "\"", "\\", "\\\\", "\\\\\\", "'", "-", "/", "."};
    std::string out;
    for (int n = pick(13); n > 0; --n) out += kPieces[pick(std::size(kPieces))];
    return out;
  }

  // A vector of 0 to 5 arguments.
  std::vector<std::string> arguments() {
    std::vector<std::string> out;
    for (int n = pick(6); n > 0; --n) out.push_back(argument());
    return out;
  }

  // Any text of 0 to 24 characters from the special ones, including forms no quoting produces.
  std::string rawText() {
    static const char* const kChars[] = {"a", "b", "ω", " ", " ", "\t", "\"", "\"", "\"", "\\", "\\"};
    std::string out;
    for (int n = pick(25); n > 0; --n) out += kChars[pick(std::size(kChars))];
    return out;
  }

 private:
  int pick(std::size_t bound) { return std::uniform_int_distribution<int>(0, static_cast<int>(bound) - 1)(random_); }

  std::mt19937 random_;
};

}  // namespace kelm::test
