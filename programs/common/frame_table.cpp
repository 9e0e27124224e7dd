/*
 * Asks the kernel for huge pages over the 2 MiB-aligned middle of a block.
 */
#include "frame_table.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t huge = uintptr_t(2) << 20;
  // For example, p at 3 MiB with 4 MiB gives from 4 MiB and to 6 MiB.
  const uintptr_t from = (uintptr_t(p) + huge - 1) & ~(huge - 1);
  const uintptr_t to = (uintptr_t(p) + bytes) & ~(huge - 1);
  // Only advice: a refusal leaves ordinary pages.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
