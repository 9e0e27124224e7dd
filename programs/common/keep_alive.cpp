#include "keep_alive.h"

#include <mutex>
#include <vector>

void HoldToEndOfProcess(const void* object) {
  // note: the list itself is never destroyed either, so it outlives every
  // static object whose destructor might still look at a kept component
  struct sHeld {
    std::mutex Lock;
    std::vector<const void*> Objects;
  };
  static sHeld* const held = new sHeld;
  std::lock_guard<std::mutex> lock(held->Lock);
  held->Objects.push_back(object);
}
