#include "launcher/cmdline.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

// Only the ends are stripped, so "a/b" keeps its slash, and an argument of nothing but dashes
// becomes empty.
TEST(NormalizeArg, StripsDashesAndSlashesAtBothEndsThenLowerCases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"--web", "web"},     {"/WEB", "web"},           {"-web-", "web"},          {"web", "web"},
      {"--no-update", "no-update"}, {"-/-Studio/-/", "studio"}, {"", ""},        {"---", ""},
      {"--ΕΓΚΑΤΑΣΤΑΣΗ", "εγκατασταση"}, {"a/b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeArg(c.in), c.out) << c.in;
}

TEST(ParseCommandLine, QuietSwitchOfTheInstallRun) {
  struct Case {
    std::vector<std::string> args;
    bool quiet;
  } cases[] = {
      {{"install", "/S"}, true}, {{"-s", "install"}, true}, {{"--QUIET"}, true},  {{"/quiet/"}, true},
      {{"install"}, false},      {{"/S2"}, false},          {{"/silent"}, false}, {{"/ S"}, false},
  };
  for (const auto& c : cases) {
    const Settings s = parseCommandLine(c.args);
    EXPECT_EQ(s.quiet, c.quiet) << c.args.front();
    EXPECT_EQ(s.face, Face::kiosk) << c.args.front();
  }
}

TEST(ParseCommandLine, Table) {
  struct Case {
    std::vector<std::string> args;
    std::string face;
    bool install;
    bool noupdate;
    std::string staged;
    RunKind kind;
  } cases[] = {
      {{}, "kiosk", false, false, "", RunKind::normal},
      {{"/studio"}, "studio", false, false, "", RunKind::normal},
      {{"--Studio"}, "studio", false, false, "", RunKind::normal},
      {{"studio"}, "studio", false, false, "", RunKind::normal},
      {{"--web", "--studio"}, "studio", false, false, "", RunKind::normal},
      {{"--studio", "--web"}, "web", false, false, "", RunKind::normal},
      {{"--web", "--kiosk"}, "web", false, false, "", RunKind::normal},
      {{"--install", "--web"}, "web", true, false, "", RunKind::install},
      {{"--noupdate"}, "kiosk", false, true, "", RunKind::normal},
      {{"--foo", "--no-update", ""}, "kiosk", false, false, "", RunKind::normal},
      {{"--apply-update"}, "kiosk", false, false, "", RunKind::normal},
      {{"--apply-update", "--web"}, "kiosk", false, false, "--web", RunKind::elevatedApply},
      {{"--apply-update", "X", "--install"}, "kiosk", true, false, "X", RunKind::elevatedApply},
      {{"--apply-update", " C:\\Users\\Α B\\update "},
       "kiosk",
       false,
       false,
       " C:\\Users\\Α B\\update ",
       RunKind::elevatedApply},
      {{"--apply-update", "X", "--apply-update"}, "kiosk", false, false, "X", RunKind::elevatedApply},
      {{"--apply-update", "X", "--apply-update", ""}, "kiosk", false, false, "", RunKind::normal},
      {{"--apply-update", "X", "/apply-update", "Y"}, "kiosk", false, false, "Y", RunKind::elevatedApply},
      {{"APPLY-UPDATE", "/Mixed/Case"}, "kiosk", false, false, "/Mixed/Case", RunKind::elevatedApply},
      {{"--noupdate", "--install", "--studio"}, "studio", true, true, "", RunKind::install},
      {{"/Report"}, "kiosk", false, false, "", RunKind::report},
      {{"report", "--install"}, "kiosk", true, false, "", RunKind::install},
      {{"report", "--apply-update", "X"}, "kiosk", false, false, "X", RunKind::elevatedApply},
  };
  for (const auto& c : cases) {
    const Settings s = parseCommandLine(c.args);
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    EXPECT_EQ(faceWord(s.face), c.face) << label;
    EXPECT_EQ(s.install, c.install) << label;
    EXPECT_EQ(s.noupdate, c.noupdate) << label;
    EXPECT_EQ(s.stagedUpdate, c.staged) << label;
    EXPECT_EQ(runKind(s), c.kind) << label;
  }
}

// The channel from a later start carries the face as its word: only the three words themselves
// name a face (the words are not read as command line words there).
TEST(FaceOfWord, TakesTheThreeWordsExactlyAndNothingElse) {
  for (const Face face : {Face::kiosk, Face::studio, Face::web}) EXPECT_EQ(faceOfWord(faceWord(face)), face);
  for (const char* word : {"", "Studio", "--web", "web ", "kiosk\n", "install", "studio/login"}) {
    EXPECT_EQ(faceOfWord(word), std::nullopt) << word;
  }
}

}  // namespace
}  // namespace kelm
