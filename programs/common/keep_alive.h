// keep_alive.h: objects that live to the end of the process and are never
// destroyed.
//
// Detectors, models and front-ends hold their parameter files open and, when the
// file's write-back key is on, rewrite their adapted values into it from their
// destructors. A run whose components must leave those files as they are hands
// the components here instead of deleting them: no destructor of theirs runs,
// not even at exit, and they stay reachable from one process-wide list, so a
// leak checker reports them as still in use, not as lost.
#ifndef KEEP_ALIVE_H
#define KEEP_ALIVE_H

#include <memory>
#include <utility>

// Adds object (not null) to the process-wide list. Safe from any thread.
void HoldToEndOfProcess(const void* object);

// Takes object over and keeps it to the end of the process; object is empty
// afterwards. Returns the object, or null when object was empty.
template <class T>
T* KeepAlive(std::unique_ptr<T>&& object) {
  T* kept = object.release();
  if (kept) HoldToEndOfProcess(kept);
  return kept;
}

// A new T made from args, kept to the end of the process. The reference stays
// valid to the end of the process.
template <class T, class... Args>
T& MakeKeptAlive(Args&&... args) {
  return *KeepAlive(std::make_unique<T>(std::forward<Args>(args)...));
}

#endif  // KEEP_ALIVE_H
