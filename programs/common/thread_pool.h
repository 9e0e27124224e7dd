// thread_pool.h: the worker threads of the passes that run per signal or per
// channel pair. Jobs must not print: their messages would lose the order a
// single-threaded run gives them, so the passes collect what jobs find and
// print it afterwards in that order.
#ifndef THREAD_POOL_H
#define THREAD_POOL_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads the process may use: the cores of its affinity mask (1 when they
// cannot be read), limited by the environment variable VAD_THREADS when that is
// a positive number (1 runs every job on the calling thread, in index order). An
// empty VAD_THREADS counts as unset; any other that is not a positive number is
// ignored with a warning line (module "thread_pool", 10) saying why, printed once.
int PoolThreadCount();

// The parsing rule of VAD_THREADS against cores: the value (text may be null),
// or cores when text is null, empty or not a positive decimal number. *warning
// (when not null) becomes null when text is taken, null or empty, else the start
// of the warning line: "VAD_THREADS is not a positive number, all cores used:"
// for zero and negatives, "VAD_THREADS is out of range, all cores used:" for a
// positive number beyond a long, "VAD_THREADS is not a number, all cores used:"
// for any other text. The result never exceeds cores when cores >= 1.
int ThreadsFromEnv(const char* text, int cores, const char** warning);

class CThreadPool {
 public:
  // threads >= 1; threads - 1 workers are started, the caller is the last one.
  // The workers block the signals from outside (BlockRunSignals).
  explicit CThreadPool(int threads);
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  int threads() const { return Threads; }
  // job(i) for every i in 0 .. n-1, spread over the threads; returns when all
  // are done. With one thread (or n <= 1) the jobs run in index order here.
  void run(int n, const std::function<void(int)>& job);
  // Lends job(0 .. n-1) to the pool: a thread that finds no job left in a batch
  // of run() takes one, so they fill the threads the batches leave idle. One
  // set at a time; the jobs must not print.
  void lend(int n, std::function<void(int)> job);
  // Runs the lent jobs not yet taken as a batch of run() and returns when every
  // lent job is done (at once when none is lent).
  void finishLent();

 private:
  void work();
  bool takeAndRun();
  bool takeLent();
  void lentDone();

  int Threads;
  std::vector<std::thread> Workers;
  std::mutex Lock;
  std::condition_variable Wake, Done;
  const std::function<void(int)>* Job = nullptr;
  int Next = 0, Count = 0;
  // Read without the lock while a thread spins for the next batch or the end
  // of this one; written under it.
  std::atomic<int> Finished{0};
  std::atomic<unsigned long> Generation{0};
  bool Quit = false;
  std::function<void(int)> Lent;  // under Lock, like the counts below
  int LentNext = 0, LentCount = 0, LentFinished = 0;
  std::condition_variable LentAllDone;
};

// The pool of the process, sized by PoolThreadCount on first use and kept to
// the end of the process.
CThreadPool& SharedPool();

// job(i) for i = 0 .. n-1: on the shared pool, or in index order on the calling
// thread when inOrder (work that shares process-wide state in a fixed order).
void RunJobs(int n, bool inOrder, const std::function<void(int)>& job);

// job(i) for i = 0 .. n-1 lent to the shared pool (CThreadPool::lend; before the
// pool's first use they wait for it), and the wait for them.
void LendJobs(int n, std::function<void(int)> job);
void FinishLentJobs();

#endif  // THREAD_POOL_H
