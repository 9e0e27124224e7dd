// The worker pool: the VAD_THREADS rule and jobs that run once each.
#include "thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Each row gives the VAD_THREADS text, the core count, the expected count and the expected
// warning. A positive decimal, with leading blanks or a plus sign allowed, is capped at the cores
// ("64" with 8 cores gives 8). Unset or empty text gives the cores and no warning. Other text
// gives the cores and one of three warnings. With 0 cores the result is 1, even for "3".
TEST(ThreadsFromEnv, PositiveNumbersUpToTheCoresOthersIgnoredWithTheirReason) {
  const char* const notPositive = "VAD_THREADS is not a positive number, all cores used:";
  const char* const outOfRange = "VAD_THREADS is out of range, all cores used:";
  const char* const notNumber = "VAD_THREADS is not a number, all cores used:";
  struct Case {
    const char* text;  // null: not set
    int cores, threads;
    const char* warning;
  } cases[] = {
      {nullptr, 8, 8, nullptr},
      {"", 8, 8, nullptr},  // set but empty: as unset
      {"1", 8, 1, nullptr},
      {"2", 8, 2, nullptr},
      {"8", 8, 8, nullptr},
      {"64", 8, 8, nullptr},
      {"3", 2, 2, nullptr},
      {" 4", 8, 4, nullptr},
      {"+3", 8, 3, nullptr},
      {"9999999999", 8, 8, nullptr},  // fits a long: just more than the cores
      {"0", 8, 8, notPositive},
      {"-0", 8, 8, notPositive},
      {"-2", 8, 8, notPositive},
      {"-99999999999999999999", 8, 8, notPositive},
      {"99999999999999999999", 8, 8, outOfRange},
      {"abc", 8, 8, notNumber},
      {"two", 8, 8, notNumber},
      {"4x", 8, 8, notNumber},
      {"4 ", 8, 8, notNumber},
      {" ", 8, 8, notNumber},
      {"-", 8, 8, notNumber},
      {"0x10", 8, 8, notNumber},
      {nullptr, 0, 1, nullptr},
      {"3", 0, 1, nullptr},
      {"abc", 0, 1, notNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string("'") + c.text + "'" : std::string("unset"));
    // The sentinel proves that every call writes the warning pointer, a null one included. An
    // untouched pointer would read "not written", not "(none)".
    const char* warning = "not written";
    EXPECT_EQ(ThreadsFromEnv(c.text, c.cores, &warning), c.threads);
    EXPECT_EQ(warning ? std::string(warning) : "(none)", c.warning ? std::string(c.warning) : "(none)");
    // A null warning pointer must give the same count, so the warning is only written when asked
    // for.
    EXPECT_EQ(ThreadsFromEnv(c.text, c.cores, nullptr), c.threads);
  }
}

TEST(ThreadPool, EveryJobRunsOnceWhateverTheThreadsAndCount) {
  for (int threads : {1, 2, 5}) {
    CThreadPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    for (int n : {0, 1, 3, 17, 200}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " jobs");
      // One extra slot stays 0, so a job index equal to n would show. Three rounds on the same
      // pool check that it can be reused and that each job runs exactly 3 times; n = 0 checks that
      // an empty run returns.
      std::vector<std::atomic<int>> runs(size_t(n) + 1);
      for (int round = 0; round < 3; ++round) pool.run(n, [&](int i) { runs[size_t(i)]++; });
      for (int i = 0; i < n; ++i) EXPECT_EQ(runs[size_t(i)].load(), 3) << i;
      EXPECT_EQ(runs[size_t(n)].load(), 0);
    }
  }
}

// One thread must run jobs 0 to 5 in index order, and RunJobs with true must do the same for 0 to
// 3. The offset of 10 tells the two calls apart in the shared vector.
TEST(ThreadPool, OneThreadAndInOrderRunTheJobsInIndexOrder) {
  CThreadPool pool(1);
  std::vector<int> order;
  pool.run(6, [&](int i) { order.push_back(i); });
  RunJobs(4, true, [&](int i) { order.push_back(10 + i); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 11, 12, 13}));
}

}  // namespace
