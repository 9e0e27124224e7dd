// row_dump: buffered, pool-formatted table dumps.
#include "row_dump.h"

#include <vector>

#include "thread_pool.h"

void AppendIndexInt(std::string& out, int f, int v) {
  // The integers in plain digits, as "%d: %d\t" prints them.
  char buf[32];
  char* p = buf + sizeof buf;
  auto put = [&p](int x) {
    unsigned u = x < 0 ? 0u - unsigned(x) : unsigned(x);
    do {
      *--p = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (x < 0) *--p = '-';
  };
  *--p = '\t';
  put(v);
  *--p = ' ';
  *--p = ':';
  put(f);
  out.append(p, size_t(buf + sizeof buf - p));
}

void AppendIndexFloat(std::string& out, int f, float v) { AppendF(out, "%d: %f\t", f, double(v)); }

void WriteRows(FILE* fp, int count, const std::function<void(int r, std::string& out)>& row) {
  if (!fp || count < 1) return;
  // Chunks of rows per job; a round of jobs is formatted, then written in order.
  const int chunk = 2048;
  const int perRound = 4 * SharedPool().threads();
  const int chunks = (count + chunk - 1) / chunk;
  std::vector<std::string> text(static_cast<size_t>(perRound));
  for (int c0 = 0; c0 < chunks; c0 += perRound) {
    const int jobs = chunks - c0 < perRound ? chunks - c0 : perRound;
    RunJobs(jobs, false, [&](int j) {
      std::string& out = text[size_t(j)];
      out.clear();
      const int r0 = (c0 + j) * chunk;
      const int r1 = r0 + chunk < count ? r0 + chunk : count;
      for (int r = r0; r < r1; ++r) row(r, out);
    });
    for (int j = 0; j < jobs; ++j) std::fwrite(text[size_t(j)].data(), 1, text[size_t(j)].size(), fp);
  }
}
