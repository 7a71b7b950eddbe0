#include "webhost/task_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kelm::webhost {
namespace {

TEST(TaskQueue, WakesOncePerBatchAndRunsInOrder) {
  TaskQueue queue;
  std::vector<int> ran;
  EXPECT_TRUE(queue.push([&] { ran.push_back(1); }));
  EXPECT_FALSE(queue.push([&] { ran.push_back(2); })) << "a wake-up is already on its way";
  queue.runPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(queue.push([&] { ran.push_back(3); })) << "after the batch, the next task wakes again";
  queue.runPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, TaskQueuedByATaskRunsAfterTheNextWakeUp) {
  TaskQueue queue;
  std::vector<int> ran;
  bool woke = false;
  queue.push([&] {
    ran.push_back(1);
    woke = queue.push([&] { ran.push_back(3); });
  });
  queue.push([&] { ran.push_back(2); });
  queue.runPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(woke);
  queue.runPending();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, ClosedQueueDropsQueuedAndLaterTasks) {
  TaskQueue queue;
  int ran = 0;
  queue.push([&] { ++ran; });
  queue.close();
  EXPECT_FALSE(queue.push([&] { ++ran; }));
  queue.runPending();
  EXPECT_EQ(ran, 0);
}

TEST(TaskQueue, KeepsEachThreadsOrderUnderContention) {
  TaskQueue queue;
  constexpr int kPerThread = 2000;
  std::vector<int> seen[2];
  std::vector<std::thread> producers;
  for (int t = 0; t < 2; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue.push([&seen, t, i] { seen[t].push_back(i); });
      }
    });
  }
  while (seen[0].size() + seen[1].size() < 2 * kPerThread) {
    queue.runPending();
    std::this_thread::yield();
  }
  for (auto& producer : producers) {
    producer.join();
  }
  for (const auto& one : seen) {
    ASSERT_EQ(one.size(), static_cast<std::size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) {
      ASSERT_EQ(one[i], i);
    }
  }
}

}  // namespace
}  // namespace kelm::webhost
