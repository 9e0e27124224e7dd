// thread_pool: a fixed set of workers for the per-signal and per-pair jobs.
#include "thread_pool.h"

#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "dbg_mess.h"
#include "run_signals.h"

static const char* const kModule = "thread_pool";

int ThreadsFromEnv(const char* text, int cores, const char** warning) {
  const char* why = nullptr;
  if (cores < 1) cores = 1;
  int threads = cores;
  // note: an empty value is what "VAD_THREADS= prog" gives, meant as unset.
  if (text && *text != '\0') {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0')
      why = "VAD_THREADS is not a number, all cores used:";
    else if (v < 1)  // also a negative beyond the range of a long
      why = "VAD_THREADS is not a positive number, all cores used:";
    else if (errno == ERANGE)
      why = "VAD_THREADS is out of range, all cores used:";
    else if (v < long(cores))
      threads = int(v);
  }
  if (warning) *warning = why;
  return threads;
}

static int affinityCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

int PoolThreadCount() {
  static const int count = [] {
    const char* text = std::getenv("VAD_THREADS");
    const char* why = nullptr;
    const int n = ThreadsFromEnv(text, affinityCores(), &why);
    if (why) DbgWarn(kModule, 10, why, text);
    return n;
  }();
  return count;
}

CThreadPool::CThreadPool(int threads) : Threads(threads < 1 ? 1 : threads) {
  // The run's signals go to the main thread, whose handler may end the run.
  for (int i = 1; i < Threads; ++i)
    Workers.emplace_back([this] {
      BlockRunSignals();
      work();
    });
}

CThreadPool::~CThreadPool() {
  {
    std::lock_guard<std::mutex> g(Lock);
    Quit = true;
  }
  Wake.notify_all();
  for (std::thread& t : Workers) t.join();
}

namespace {

// Passes hand out batches in quick succession (a round of rows or frames every
// fraction of a millisecond), and waking a sleeping thread can take longer than
// a job on a virtual machine: a thread that ran out of work watches for the
// next batch this many rounds before it sleeps.
constexpr int kSpinRounds = 4000;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

// Runs one job of the current batch; false when none is left.
bool CThreadPool::takeAndRun() {
  int i;
  const std::function<void(int)>* job;
  {
    std::lock_guard<std::mutex> g(Lock);
    if (!Job || Next >= Count) return false;
    i = Next++;
    job = Job;
  }
  (*job)(i);
  {
    std::lock_guard<std::mutex> g(Lock);
    if (++Finished == Count) Done.notify_all();
  }
  return true;
}

void CThreadPool::work() {
  unsigned long seen = 0;
  for (;;) {
    for (int k = 0; k < kSpinRounds && Generation.load(std::memory_order_acquire) == seen; ++k) cpuRelax();
    {
      std::unique_lock<std::mutex> g(Lock);
      Wake.wait(g, [&] { return Quit || (Generation != seen && Job && Next < Count); });
      if (Quit) return;
      seen = Generation;
    }
    // The batch first: the lent jobs fill the threads it leaves idle.
    while (takeAndRun() || takeLent()) {
    }
  }
}

bool CThreadPool::takeLent() {
  int i;
  {
    std::lock_guard<std::mutex> g(Lock);
    if (LentNext >= LentCount) return false;
    i = LentNext++;
  }
  Lent(i);
  lentDone();
  return true;
}

void CThreadPool::lentDone() {
  std::lock_guard<std::mutex> g(Lock);
  if (++LentFinished == LentCount) LentAllDone.notify_all();
}

void CThreadPool::lend(int n, std::function<void(int)> job) {
  std::lock_guard<std::mutex> g(Lock);
  Lent = std::move(job);
  LentNext = LentFinished = 0;
  LentCount = n > 0 ? n : 0;
}

void CThreadPool::finishLent() {
  int first, left;
  {
    std::lock_guard<std::mutex> g(Lock);
    first = LentNext;
    left = LentCount - LentNext;
    LentNext = LentCount;
  }
  run(left, [this, first](int i) {
    Lent(first + i);
    lentDone();
  });
  std::unique_lock<std::mutex> g(Lock);
  LentAllDone.wait(g, [this] { return LentFinished == LentCount; });
  Lent = nullptr;
  LentNext = LentCount = LentFinished = 0;
}

void CThreadPool::run(int n, const std::function<void(int)>& job) {
  if (n <= 0) return;
  if (Threads == 1 || n == 1) {
    for (int i = 0; i < n; ++i) job(i);
    return;
  }
  {
    std::lock_guard<std::mutex> g(Lock);
    Job = &job;
    Next = 0;
    Count = n;
    Finished = 0;
    ++Generation;
  }
  Wake.notify_all();
  while (takeAndRun()) {
  }
  for (int k = 0; k < kSpinRounds && Finished.load(std::memory_order_acquire) != n; ++k) cpuRelax();
  std::unique_lock<std::mutex> g(Lock);
  Done.wait(g, [&] { return Finished == Count; });
  Job = nullptr;
}

namespace {

// Jobs lent before the shared pool exists wait for it, so the pool is still made
// (and VAD_THREADS read, with its warning) where a run first uses it.
std::mutex gPendingLock;
bool gPoolMade = false;
int gPendingCount = 0;
std::function<void(int)> gPending;

}  // namespace

CThreadPool& SharedPool() {
  // Never destroyed: workers are left waiting when the process exits.
  static CThreadPool* const pool = [] {
    CThreadPool* p = new CThreadPool(PoolThreadCount());
    std::lock_guard<std::mutex> g(gPendingLock);
    gPoolMade = true;
    if (gPendingCount > 0) p->lend(gPendingCount, std::move(gPending));
    return p;
  }();
  return *pool;
}

void RunJobs(int n, bool inOrder, const std::function<void(int)>& job) {
  if (inOrder) {
    for (int i = 0; i < n; ++i) job(i);
    return;
  }
  SharedPool().run(n, job);
}

void LendJobs(int n, std::function<void(int)> job) {
  {
    std::lock_guard<std::mutex> g(gPendingLock);
    if (!gPoolMade) {
      gPendingCount = n;
      gPending = std::move(job);
      return;
    }
  }
  SharedPool().lend(n, std::move(job));
}

void FinishLentJobs() { SharedPool().finishLent(); }
