// row_pipeline.h: a pass over the rows of a table whose rows must be read one
// after another (the inputs are streams) but can be measured independently:
// rows are read in rounds into one of two slots, and while the rows of one slot
// are measured on the pool, the next round is read into the other.
//
// Every row is measured once, whatever the number of threads and the order the
// rows of a round are taken in, so a measure that writes only its own row gives
// the same table as a single-threaded loop of read and measure.
#ifndef ROW_PIPELINE_H
#define ROW_PIPELINE_H

#include <functional>

#include "thread_pool.h"

// The shape of the rounds: Rows rows per round (>= 1), each read by ReadJobs
// jobs (>= 1) that run at the same time.
struct sRowRounds {
  int Rows = 1;
  int ReadJobs = 1;
};

// Job `job` of the round of rows first .. first+count-1 reads its part of them
// into slot (0 or 1). Returns the rows it completed from first on: count, or
// fewer when its data ended. The jobs of one round run at the same time, beside
// the measures of the other slot.
using RowRoundRead = std::function<int(int slot, int job, int first, int count)>;

// The cost of row g (0 .. rows-1) of the round in slot, after its read: the
// dearest rows are measured first, rows of equal cost in row order.
using RowCost = std::function<int(int slot, int g)>;

// Measures row r, row g of the round in slot. Runs on the pool beside the other
// measures of the round and the reads into the other slot: it must write only
// what belongs to row r and read only the slot and what no read writes.
using RowWork = std::function<void(int slot, int g, int r)>;

// Reads rows first .. end-1 round by round on pool and measures the rows of
// every round whose reads all completed them; the rounds stop after the first
// one in which a read job completed fewer rows than asked (the rows that every
// job completed are still measured). Returns the rows measured (0 when first >=
// end), always rows first .. first+n-1.
int RunRowPipeline(CThreadPool& pool, const sRowRounds& rounds, int first, int end, const RowRoundRead& read,
                   const RowCost& cost, const RowWork& measure);

#endif  // ROW_PIPELINE_H
