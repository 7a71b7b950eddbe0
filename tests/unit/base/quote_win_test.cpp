// The quoting and splitting rules checked against the real CommandLineToArgvW.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/quote.h"
#include "base/utf.h"
#include "unit/base/random_args.h"

namespace kelm {
namespace {

// The vector that CommandLineToArgvW makes of the line, in UTF-8.
std::vector<std::string> systemSplit(const std::string& line) {
  const std::u16string wide = utf8ToUtf16(line);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(wide.c_str()), &argc);
  if (argv == nullptr) return {"<CommandLineToArgvW failed>"};
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])));
  LocalFree(argv);
  return out;
}

constexpr const char* kProgram = R"("C:\Program Files\Tivara Kelm\TivaraKelm.exe")";
constexpr const char* kProgramName = R"(C:\Program Files\Tivara Kelm\TivaraKelm.exe)";

// Random vectors quoted behind the program: the system's split gives program and vector back.
void expectRoundTrips(unsigned seed, long vectors) {
  test::RandomArgs random(seed);
  for (long n = 0; n < vectors; ++n) {
    std::vector<std::string> argv = {kProgramName};
    const std::vector<std::string> args = random.arguments();
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string line = std::string(kProgram) + " " + joinWindowsArgs(args);
    ASSERT_EQ(systemSplit(line), argv) << "vector " << n << ": " << line;
  }
}

TEST(QuoteWindowsArgs, CommandLineToArgvWGivesBackTheVector) { expectRoundTrips(11, 4000); }

TEST(SplitWindowsCommandLine, AgreesWithCommandLineToArgvWOnAnyLine) {
  test::RandomArgs random(13);
  for (int n = 0; n < 4000; ++n) {
    // Program names quoted, unquoted and cut short; the empty line is left out, for which the
    // system answers with the path of the running program.
    const std::string programs[] = {kProgram, "p.exe", "\"p q", random.rawText()};
    const std::string line = programs[n % 4] + random.rawText();
    if (line.empty()) continue;
    ASSERT_EQ(splitWindowsCommandLine(line), systemSplit(line)) << "[" << line << "]";
  }
}

// 100 000 random vectors (about a second); KELM_QUOTE_VECTORS sets another number for longer runs.
TEST(QuoteWindowsArgs, CommandLineToArgvWGivesBackManyVectors) {
  const char* count = std::getenv("KELM_QUOTE_VECTORS");
  expectRoundTrips(17, count != nullptr ? std::strtol(count, nullptr, 10) : 100000);
}

}  // namespace
}  // namespace kelm
