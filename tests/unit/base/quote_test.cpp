/*
 * Checks the escaping of text for three readers: Windows command lines, PowerShell literals and
 * batch files. For command lines, tables fix the quoting and splitting rules one by one, and then
 * fixed and random vectors are joined and split again and must come back unchanged.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

#include "unit/base/random_args.h"

namespace kelm {
namespace {

TEST(QuoteWindowsArg, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {R"(C:\Program Files\x)", R"("C:\Program Files\x")"},
      {R"(a\b)", R"(a\b)"},
      {R"(end\)", R"(end\)"},
      {R"(sp ace\)", R"("sp ace\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {"tab\there", "\"tab\there\""},
  };
  // Backslashes are doubled only in front of a quote. In "sp ace\" the closing quote follows, so
  // the backslash becomes two, while "end\" needs no quotes and keeps one. In a\"b the backslash
  // doubles and the quote adds its own, which makes three. An empty argument must be written as
  // "", or it would vanish from the line.
  for (const auto& c : cases) EXPECT_EQ(quoteWindowsArg(c.in), c.out) << c.in;
}

TEST(SplitWindowsCommandLine, Table) {
  struct Case {
    const char* line;
    std::vector<std::string> argv;
  } cases[] = {
      {R"(prog a b)", {"prog", "a", "b"}},
      {R"("C:\Program Files\p.exe" x)", {R"(C:\Program Files\p.exe)", "x"}},
      {R"(p "" "")", {"p", "", ""}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {R"(p a\b\)", {"p", R"(a\b\)"}},
      {R"(p "a""b")", {"p", R"(a"b)"}},
      {"p   a\t b  ", {"p", "a", "b"}},
      {R"(C:\dir\p.exe "x)", {R"(C:\dir\p.exe)", "x"}},
      // Forms our quoting never writes, as CommandLineToArgvW reads them: inside quotes a doubled
      // quote gives one quote and ends the quoted part, a tripled one gives one and stays quoted.
      {R"(p "a"""b c" d)", {"p", R"(a"b c)", "d"}},
      {R"(p a""b)", {"p", "ab"}},
      {R"(p """a b""")", {"p", R"("a)", R"(b")"}},
      {R"(p """")", {"p", R"(")"}},
      {R"(p a\\"b c" d)", {"p", R"(a\b c)", "d"}},
      {R"(p "open \)", {"p", R"(open \)"}},
      // The program name ends at the closing quote or the first blank and takes no escapes.
      {R"("p q"x y)", {"p q", "x", "y"}},
      {R"(p\"q r)", {R"(p\"q)", "r"}},
      {" p q", {"", "p", "q"}},
  };
  // In p a\\\"b the first two backslashes give one and the third escapes the quote, so the
  // argument is a\"b. A leading blank ends the program name at once and leaves it empty.
  for (const auto& c : cases) EXPECT_EQ(splitWindowsCommandLine(c.line), c.argv) << c.line;
}

TEST(SplitWindowsArgs, RoundTripsQuotedVectors) {
  const std::vector<std::vector<std::string>> vectors = {
      {""},
      {"", "", "x"},
      {R"(\\server\share\)", R"(a "quoted" \" value)", "trailing\\\\"},
      {"Φωτογραφίες μου", "--apply-update", R"(C:\Users\Ελένη\AppData\Local\Tivara Kelm\update)"},
  };
  for (const auto& v : vectors) EXPECT_EQ(splitWindowsArgs(joinWindowsArgs(v)), v);
}

TEST(SplitWindowsArgs, RoundTripsRandomVectors) {
  // The fixed seed repeats the same vectors on every run, so a failure can be reproduced.
  test::RandomArgs random(7);
  for (int n = 0; n < 5000; ++n) {
    const std::vector<std::string> args = random.arguments();
    const std::string line = joinWindowsArgs(args);
    ASSERT_EQ(splitWindowsArgs(line), args) << line;
    std::vector<std::string> argv = {R"(C:\Program Files\Tivara Kelm\TivaraKelm.exe)"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The program path contains blanks and is therefore quoted; it is split by its own rules, and
    // the arguments behind it must be unaffected.
    ASSERT_EQ(splitWindowsCommandLine(R"("C:\Program Files\Tivara Kelm\TivaraKelm.exe" )" + line), argv) << line;
  }
}

TEST(PsLiteral, DoublesAllFiveQuoteCharacters) {
  EXPECT_EQ(psLiteral(""), "''");
  EXPECT_EQ(psLiteral("C:\\a b"), "'C:\\a b'");
  EXPECT_EQ(psLiteral("it's"), "'it''s'");
  // PowerShell accepts these curly marks as single quotes too, so each is doubled with itself.
  EXPECT_EQ(psLiteral("\u2018\u2019\u201A\u201B"), "'\u2018\u2018\u2019\u2019\u201A\u201A\u201B\u201B'");
  EXPECT_EQ(psLiteral("$env:x `n \""), "'$env:x `n \"'");
}

TEST(BatchText, DoublesEveryPercentSign) {
  EXPECT_EQ(batchText(""), "");
  EXPECT_EQ(batchText("C:\\Program Files\\x"), "C:\\Program Files\\x");
  EXPECT_EQ(batchText("%TEMP%\\100%%"), "%%TEMP%%\\100%%%%");
  EXPECT_EQ(batchText("Φάκελος %~f0"), "Φάκελος %%~f0");
}

TEST(BatchScript, EndsLinesInCrLfAndFillsValuesOnce) {
  // The template's %% becomes %, and each %s takes the next value with its percent signs doubled.
  // The inserted "%s %v" turns into "%%s %%v" and is not scanned again, or its %s would ask for a
  // third value.
  EXPECT_EQ(batchScript("a \"%s\"\nif %%n%% lss 2 \"%s\"\ndel \"%%~f0\"\n", {"C:\\100%", "%s %v"}),
            "a \"C:\\100%%\"\r\nif %n% lss 2 \"%%s %%v\"\r\ndel \"%~f0\"\r\n");
  EXPECT_EQ(batchScript("no values\n\n", {}), "no values\r\n\r\n");
}

}  // namespace
}  // namespace kelm
