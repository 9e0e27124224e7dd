// Rows read round by round and measured on the pool: against a plain loop that
// reads and measures one row after another.
#include "row_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Value n of stream j: anything that differs between streams and positions.
int64_t streamValue(int j, int n) { return int64_t(j + 1) * 1000003 + int64_t(n) * int64_t(n) * 7 + n; }

// Jobs streams that must be read in order, stream j ending after Limit[j]
// values; a round of slot s keeps value (g, j) at Slot[s][g * jobs + j]. The
// measure of row r combines its values, so a value of another row, a stale
// slot or a stream read out of order all show in Out.
struct sStreams {
  sRowRounds Rounds;
  std::vector<int> Limit;      // per stream
  std::vector<int> Next;       // per stream: values read
  std::vector<int> NextFirst;  // per stream: the row its next read must start at
  std::vector<int64_t> Slot[2];
  std::vector<int64_t> Out;
  std::vector<std::atomic<int>> Measured;
  bool OutOfOrder = false;

  sStreams(sRowRounds rounds, std::vector<int> limit, int rows)
      : Rounds(rounds),
        Limit(std::move(limit)),
        Next(Limit.size(), 0),
        NextFirst(Limit.size(), -1),
        Out(size_t(rows), -1),
        Measured(size_t(rows)) {
    for (std::vector<int64_t>& s : Slot) s.assign(size_t(Rounds.Rows) * Limit.size(), -7);
  }
  int jobs() const { return int(Limit.size()); }

  // One job per stream; with one read job it reads every stream, row by row.
  int read(int slot, int job, int first, int count) {
    const int from = Rounds.ReadJobs == 1 ? 0 : job, to = Rounds.ReadJobs == 1 ? jobs() : job + 1;
    for (int j = from; j < to; ++j) {
      if (NextFirst[size_t(j)] >= 0 && NextFirst[size_t(j)] != first) OutOfOrder = true;
      NextFirst[size_t(j)] = first + count;
    }
    for (int g = 0; g < count; ++g)
      for (int j = from; j < to; ++j) {
        if (Next[size_t(j)] >= Limit[size_t(j)]) return g;
        Slot[slot][size_t(g) * Limit.size() + size_t(j)] = streamValue(j, Next[size_t(j)]++);
      }
    return count;
  }
  void measure(int slot, int g, int r) {
    int64_t v = 0;
    for (int j = 0; j < jobs(); ++j) v = v * 31 + Slot[slot][size_t(g) * Limit.size() + size_t(j)];
    Out[size_t(r)] = v;
    Measured[size_t(r)]++;
  }
  int run(CThreadPool& pool, int first, int end, const RowCost& cost) {
    return RunRowPipeline(
        pool, Rounds, first, end, [this](int s, int job, int f, int n) { return read(s, job, f, n); }, cost,
        [this](int s, int g, int r) { measure(s, g, r); });
  }
};

// The plain loop: row r = first + n takes value n of every stream.
std::vector<int64_t> plainRows(int jobs, int first, int measured, int rows) {
  std::vector<int64_t> out(size_t(rows), -1);
  for (int n = 0; n < measured; ++n) {
    int64_t v = 0;
    for (int j = 0; j < jobs; ++j) v = v * 31 + streamValue(j, n);
    out[size_t(first + n)] = v;
  }
  return out;
}

RowCost constantCost() {
  return [](int, int) { return 0; };
}

TEST(RunRowPipeline, EveryRowOnceInItsPlaceWhateverThreadsRoundsAndReadJobs) {
  const int first = 3, end = 1000;
  for (int threads : {1, 2, 5}) {
    CThreadPool pool(threads);
    for (int rows : {1, 4, 7, 256, 2000}) {
      for (int readJobs : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(rows) + " rows per round, " +
                     std::to_string(readJobs) + " read jobs");
        sStreams st({rows, readJobs}, {5000, 5000, 5000}, end);
        EXPECT_EQ(st.run(pool, first, end, constantCost()), end - first);
        EXPECT_FALSE(st.OutOfOrder) << "each stream is read from where its last read ended";
        EXPECT_EQ(st.Out, plainRows(3, first, end - first, end));
        for (int r = 0; r < end; ++r) ASSERT_EQ(st.Measured[size_t(r)].load(), r >= first ? 1 : 0) << r;
      }
    }
  }
}

TEST(RunRowPipeline, TheCostOrderChangesNoResult) {
  const int first = 0, end = 700;
  const std::vector<int64_t> want = plainRows(2, first, end - first, end);
  const std::vector<std::pair<const char*, RowCost>> costs = {
      {"constant", constantCost()},
      {"ascending", [](int, int g) { return g; }},
      {"descending", [](int, int g) { return -g; }},
      {"scattered", [](int, int g) { return int((uint32_t(g) * 2654435761u) >> 28); }},
  };
  for (int threads : {1, 4}) {
    CThreadPool pool(threads);
    for (const auto& c : costs) {
      SCOPED_TRACE(std::string(c.first) + ", " + std::to_string(threads) + " threads");
      sStreams st({64, 2}, {5000, 5000}, end);
      EXPECT_EQ(st.run(pool, first, end, c.second), end - first);
      EXPECT_EQ(st.Out, want);
    }
  }
}

TEST(RunRowPipeline, OneThreadMeasuresTheDearestRowsOfARoundFirstTiesInRowOrder) {
  // Rounds of 5 rows from row 10 on, the same costs in each.
  const int cost[5] = {0, 2, 0, 2, 1};
  CThreadPool pool(1);
  std::vector<int> order;
  const int n = RunRowPipeline(
      pool, {5, 1}, 10, 20, [](int, int, int, int count) { return count; }, [&cost](int, int g) { return cost[g]; },
      [&order](int, int, int r) { order.push_back(r); });
  EXPECT_EQ(n, 10);
  EXPECT_EQ(order, (std::vector<int>{11, 13, 14, 10, 12, 16, 18, 19, 15, 17}));
}

TEST(RunRowPipeline, AnEndedStreamEndsTheRowsAtItsLastValue) {
  // Stream limits against rounds of 8 rows: ends inside the first round, on a
  // round edge, in a later round, after the last row, and at once.
  struct Case {
    std::vector<int> limit;
    int measured;
  } cases[] = {
      {{3, 100, 100}, 3}, {{100, 8, 100}, 8}, {{100, 100, 21}, 21}, {{100, 100, 100}, 50}, {{100, 0, 100}, 0},
  };
  const int first = 5, end = 55;
  for (int threads : {1, 3}) {
    CThreadPool pool(threads);
    for (const Case& c : cases)
      for (int readJobs : {1, 3}) {
        SCOPED_TRACE(std::to_string(c.measured) + " rows, " + std::to_string(threads) + " threads, " +
                     std::to_string(readJobs) + " read jobs");
        sStreams st({8, readJobs}, c.limit, end);
        EXPECT_EQ(st.run(pool, first, end, constantCost()), c.measured);
        EXPECT_EQ(st.Out, plainRows(3, first, c.measured, end));
        // No round is read after the one that ended: at most a round beyond the rows measured.
        for (int j = 0; j < 3; ++j) EXPECT_LE(st.Next[size_t(j)], c.measured + 8) << "stream " << j;
      }
  }
}

TEST(RunRowPipeline, NoRowsNoCalls) {
  CThreadPool pool(3);
  int calls = 0;
  for (int end : {4, 2}) {
    EXPECT_EQ(RunRowPipeline(
                  pool, {16, 2}, 4, end, [&](int, int, int, int) { return ++calls, 0; },
                  [&](int, int) { return ++calls; }, [&](int, int, int) { ++calls; }),
              0);
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
