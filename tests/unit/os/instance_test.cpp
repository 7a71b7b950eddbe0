// One running program per session, tried within one process: a second claim of the same name finds
// the first (the mutex and the window on Windows, the lock and the socket on Linux, none of which
// tells processes apart) and hands its request over.
#include "os/instance.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelm::os {
namespace {

using namespace std::chrono_literals;

// A name of its own for every test, so that runs side by side never meet.
std::string uniqueName() {
  static std::atomic<int> counter{0};
  return "KelmInstanceTest." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "." +
         std::to_string(++counter);
}

struct Heard {
  std::mutex mutex;
  std::vector<std::string> requests;
  bool take = true;

  InstanceRequestHandler handler() {
    return [this](std::string request) {
      const std::lock_guard lock(mutex);
      requests.push_back(std::move(request));
      return take;
    };
  }
  std::vector<std::string> all() {
    const std::lock_guard lock(mutex);
    return requests;
  }
};

TEST(Instance, TheFirstClaimHoldsAndLaterClaimsHandTheirRequestToIt) {
  test::TempDir dir;
  const std::string name = uniqueName();
  // What a holder that did not end in order leaves behind stands in nobody's way.
  dir.write(name + ".lock", "");
  dir.write(name + ".sock", "");
  Heard first;
  auto held = claimInstance(name, dir.path(), "kiosk", first.handler());
  ASSERT_TRUE(held) << held.error().message;
  ASSERT_NE(*held, nullptr);

  Heard second;
  const std::vector<std::string> requests{"studio", "web", std::string(kMaxInstanceRequest, 'x'),
                                          std::string("Στούντιο\0x", 18)};
  for (const std::string& request : requests) {
    auto handed = claimInstance(name, dir.path(), request, second.handler());
    ASSERT_TRUE(handed) << handed.error().message;
    EXPECT_EQ(*handed, nullptr);
  }
  EXPECT_EQ(first.all(), requests) << "every byte as sent";
  EXPECT_TRUE(second.all().empty());
  EXPECT_FALSE(claimInstance(name, dir.path(), std::string(kMaxInstanceRequest + 1, 'x'), second.handler()));

  // Let go: the next claim holds, and what the first left behind does not stand in its way.
  held->reset();
  auto next = claimInstance(name, dir.path(), "kiosk", second.handler());
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_NE(*next, nullptr);
}

TEST(Instance, AHolderThatDoesNotTakeTheRequestIsAskedAgainUntilTheSpanEnds) {
  test::TempDir dir;
  const std::string name = uniqueName();
  Heard ending;
  ending.take = false;
  auto held = claimInstance(name, dir.path(), "kiosk", ending.handler());
  ASSERT_TRUE(held && *held);

  Heard second;
  const auto refused = claimInstance(name, dir.path(), "studio", second.handler(), 300ms);
  EXPECT_FALSE(refused);
  EXPECT_GE(ending.all().size(), 2u) << "asked again";

  // The holder ends while the later start waits: the later one holds then.
  std::thread end([&] {
    std::this_thread::sleep_for(200ms);
    held->reset();
  });
  auto after = claimInstance(name, dir.path(), "studio", second.handler(), 10s);
  end.join();
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_NE(*after, nullptr);
}

TEST(Instance, OfManyStartsAtOnceExactlyOneHolds) {
  test::TempDir dir;
  const std::string name = uniqueName();
  Heard heard;
  std::atomic<int> holders{0};
  std::atomic<int> handed{0};
  std::vector<std::unique_ptr<Instance>> kept(6);
  std::vector<std::thread> starts;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    starts.emplace_back([&, i] {
      auto claimed = claimInstance(name, dir.path(), "start " + std::to_string(i), heard.handler(), 20s);
      if (!claimed) return;
      if (*claimed) {
        ++holders;
        kept[i] = std::move(*claimed);
      } else {
        ++handed;
      }
    });
  }
  for (auto& start : starts) start.join();
  EXPECT_EQ(holders.load(), 1);
  EXPECT_EQ(handed.load(), 5);
  EXPECT_EQ(heard.all().size(), 5u);
}

}  // namespace
}  // namespace kelm::os
