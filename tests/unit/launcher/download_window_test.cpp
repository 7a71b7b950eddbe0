#include "launcher/download_window.h"

#include <gtest/gtest.h>

namespace kelm {
namespace {

using namespace std::chrono_literals;

TEST(DownloadWindow, AmountLineInMegabytesToATenth) {
  struct Case {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    const char* text;
  } cases[] = {
      {0, 33000000, "0,0 από 33,0 MB (0%)"},
      {12345678, 33000000, "12,3 από 33,0 MB (37%)"},
      // Cut, not rounded: nearly done is not shown as done.
      {32999999, 33000000, "32,9 από 33,0 MB (99%)"},
      {33000000, 33000000, "33,0 από 33,0 MB (100%)"},
      {99999, 150000, "0,0 από 0,1 MB (66%)"},
      // A server that sends more than it announced never shows more than all of it.
      {34000000, 33000000, "34,0 από 33,0 MB (100%)"},
      {0, 0, "0,0 από 0,0 MB (100%)"},
      {5250000, std::nullopt, "5,2 MB"},
      {1234567890123, std::nullopt, "1234567,8 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(progressAmount(c.done, c.total), c.text) << c.done;
}

TEST(DownloadWindow, PaceLetsOneReportThroughPerInterval) {
  ProgressPace pace(100ms);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  struct Step {
    std::chrono::milliseconds at;
    bool due;
  } steps[] = {{0ms, true},    {1ms, false},  {99ms, false},  {100ms, true},  {150ms, false},
               {199ms, false}, {200ms, true}, {1000ms, true}, {1001ms, false}};
  for (const auto& s : steps) EXPECT_EQ(pace.due(t0 + s.at), s.due) << s.at.count() << " ms";
}

}  // namespace
}  // namespace kelm
