// The diagnostic layouts' FATAL line for memory exhaustion: once a program has
// installed it, an allocation that cannot be met ends the process with that line
// and status 1, never with an uncaught exception.
#include "dbg_mess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "fatal_capture.h"

namespace {

// More bytes than any address space holds: no allocator can meet the request.
// Read at run time, so no compiler refuses the array size at compile time.
volatile size_t kHuge = SIZE_MAX / 4;

// AddressSanitizer ends a request this large with its own report before any
// new-handler runs, so the cases are left to the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif
#else
constexpr bool kPlainAllocator = true;
#endif

// Where the allocations go, so the compiler cannot leave any of them out.
char* volatile gSink = nullptr;

}  // namespace

TEST(DbgFatalOnNoMemory, EveryKindOfAllocationEndsWithTheFatalLine) {
  if (!kPlainAllocator) GTEST_SKIP() << "the sanitizer's allocator reports first";
  const std::vector<std::function<void()>> allocations = {
      [] { gSink = new char[kHuge]; },
      [] { gSink = new (std::nothrow) char[kHuge]; },
      [] {
        std::vector<char> v;
        v.reserve(kHuge);
        gSink = v.data();
      },
      [] {
        std::string s;
        s.reserve(kHuge);
        gSink = &s[0];
      },
  };
  for (size_t k = 0; k < allocations.size(); ++k) {
    b2test::FatalResult r = b2test::runToExit([&] {
      DbgFatalOnNoMemory("framedump", 999);
      allocations[k]();
    });
    EXPECT_EQ(r.status, 1) << k;
    EXPECT_EQ(r.err, "FATAL framedump    999, out of memory\n") << k;
  }
}

TEST(DbgFatalOnNoMemory, WithoutItAThrowingAllocationThrows) {
  if (!kPlainAllocator) GTEST_SKIP() << "the sanitizer's allocator reports first";
  // the library's own behaviour is unchanged until a program installs the line
  EXPECT_THROW(gSink = new char[kHuge], std::bad_alloc);
}
