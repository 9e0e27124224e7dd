// row_pipeline: rows read round by round, measured on the pool while the next
// round is read.
#include "row_pipeline.h"

#include <algorithm>
#include <vector>

namespace {

struct sRound {
  int First = 0;           // row of the round's row 0
  int Want = 0;            // rows asked of the reads
  int Rows = 0;            // rows every read completed
  std::vector<int> Got;    // per read job
  std::vector<int> Cost;   // per row
  std::vector<int> Order;  // the rows, dearest first
};

}  // namespace

int RunRowPipeline(CThreadPool& pool, const sRowRounds& rounds, int first, int end, const RowRoundRead& read,
                   const RowCost& cost, const RowWork& measure) {
  if (first >= end) return 0;
  const int block = std::max(rounds.Rows, 1);
  const int jobs = std::max(rounds.ReadJobs, 1);
  sRound round[2];
  for (sRound& b : round) b.Got.assign(size_t(jobs), 0);
  auto start = [&](int slot, int r, int want) {
    round[slot].First = r;
    round[slot].Want = want;
  };
  auto readJob = [&](int slot, int job) {
    sRound& b = round[slot];
    b.Got[size_t(job)] = read(slot, job, b.First, b.Want);
  };
  // A round waits for its last row: the dearest go first, so that none taken
  // last keeps the other threads idle.
  auto finish = [&](int slot) {
    sRound& b = round[slot];
    b.Rows = *std::min_element(b.Got.begin(), b.Got.end());
    b.Cost.resize(size_t(b.Rows));
    b.Order.resize(size_t(b.Rows));
    for (int g = 0; g < b.Rows; ++g) {
      b.Cost[size_t(g)] = cost(slot, g);
      b.Order[size_t(g)] = g;
    }
    std::sort(b.Order.begin(), b.Order.end(), [&b](int x, int y) {
      const int cx = b.Cost[size_t(x)], cy = b.Cost[size_t(y)];
      return cx != cy ? cx > cy : x < y;
    });
  };

  int cur = 0;
  start(cur, first, std::min(block, end - first));
  pool.run(jobs, [&](int j) { readJob(cur, j); });
  finish(cur);
  for (;;) {
    const sRound& b = round[cur];
    const int next = 1 - cur;
    const int r1 = b.First + b.Rows;
    const bool ended = b.Rows < b.Want;
    const int nextWant = ended ? 0 : std::min(block, end - r1);
    const int reads = nextWant > 0 ? jobs : 0;
    start(next, r1, nextWant);
    pool.run(reads + b.Rows, [&](int j) {
      if (j < reads) return readJob(next, j);
      const int g = b.Order[size_t(j - reads)];
      measure(cur, g, b.First + g);
    });
    if (reads == 0) return r1 - first;
    finish(next);
    cur = next;
  }
}
