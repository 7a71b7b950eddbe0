#include "uninstall/quiet.h"

#include <gtest/gtest.h>

namespace kelm::uninstall {
namespace {

TEST(Quiet, OneArgument) {
  struct Case {
    std::string arg;
    bool quiet;
  } cases[] = {
      {"/S", true},      {"/s", true},      {"-S", true},       {"--s", true},       {"S", true},
      {"/S/", true},     {"-/-s/-", true},  {"/quiet", true},   {"/QUIET", true},    {"/Quiet", true},
      {"-quiet", false}, {"quiet", false},  {"--quiet", false}, {"/silent", false},  {"/S2", false},
      {"/ S", false},    {"/S ", false},    {"\\S", false},     {"", false},         {"-/", false},
      {"/SS", false},    {"//quiet", false}, {"/quiet/", false},
      // Simple case folding: the long s folds to "s"; the full-width S, the dotted capital I and the
      // dotless small i fold to nothing of ours.
      {"/\u017F", true}, {"\u017F", true},  {"/\uFF33", false}, {"/QU\u0130ET", false}, {"/qu\u0131et", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quiet({c.arg}), c.quiet) << "[" << c.arg << "]";
}

TEST(Quiet, AnyArgumentCountsOthersAreIgnored) {
  struct Case {
    std::vector<std::string> args;
    bool quiet;
  } cases[] = {
      {{}, false},
      {{"--foo", "/S"}, true},
      {{"/quiet", "--foo"}, true},
      {{"/x", "quiet", "-quiet", "/silent"}, false},
      {{"C:\\Program Files\\Tivara Kelm", "/s"}, true},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    EXPECT_EQ(quiet(c.args), c.quiet) << label;
  }
}

TEST(KeepData, AnyArgumentSpelledAsTheSwitch) {
  struct Case {
    std::vector<std::string> args;
    bool keep;
  } cases[] = {
      {{"/S", "/KEEPDATA"}, true},  {{"/keepdata"}, true},   {{"--KeepData"}, true},
      {{"KEEPDATA"}, true},         {{"/S"}, false},         {{"/KEEPDATA=1"}, false},
      {{"/KEEP"}, false},           {{"/KEEP DATA"}, false}, {{}, false},
      {{"/S", "/keepdata/"}, true},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    EXPECT_EQ(keepData(c.args), c.keep) << label;
  }
}

}  // namespace
}  // namespace kelm::uninstall
