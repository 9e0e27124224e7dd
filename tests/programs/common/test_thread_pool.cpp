// The worker pool: the VAD_THREADS rule and jobs that run once each.
#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

TEST(ThreadsFromEnv, PositiveNumbersUpToTheCoresOthersIgnored) {
  struct Case {
    const char* text;  // null: not set
    int cores, threads;
    bool bad;
  } cases[] = {
      {nullptr, 8, 8, false}, {"1", 8, 1, false},    {"2", 8, 2, false},     {"8", 8, 8, false},
      {"64", 8, 8, false},    {"3", 2, 2, false},    {"", 8, 8, true},       {"0", 8, 8, true},
      {"-2", 8, 8, true},     {"two", 8, 8, true},   {"4x", 8, 8, true},     {" 4", 8, 4, false},
      {"99999999999999999999", 8, 8, true},          {nullptr, 0, 1, false}, {"3", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string("'") + c.text + "'" : std::string("unset"));
    bool bad = !c.bad;
    EXPECT_EQ(ThreadsFromEnv(c.text, c.cores, &bad), c.threads);
    EXPECT_EQ(bad, c.bad);
  }
}

TEST(ThreadPool, EveryJobRunsOnceWhateverTheThreadsAndCount) {
  for (int threads : {1, 2, 5}) {
    CThreadPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (int n : {0, 1, 3, 17, 200}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " jobs");
      std::vector<std::atomic<int>> runs(size_t(n) + 1);
      for (int round = 0; round < 3; ++round) pool.run(n, [&](int i) { runs[size_t(i)]++; });
      for (int i = 0; i < n; ++i) EXPECT_EQ(runs[size_t(i)].load(), 3) << i;
      EXPECT_EQ(runs[size_t(n)].load(), 0);
    }
  }
}

TEST(ThreadPool, OneThreadAndInOrderRunTheJobsInIndexOrder) {
  CThreadPool pool(1);
  std::vector<int> order;
  pool.run(6, [&](int i) { order.push_back(i); });
  RunJobs(4, true, [&](int i) { order.push_back(10 + i); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 11, 12, 13}));
}

}  // namespace
