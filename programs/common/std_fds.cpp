// std_fds: descriptors 0, 1 and 2 are open before any file of the program is.
//
// A program started with a standard stream closed (<&-, >&-, 2>&-) would give
// that number to the first file it opens, and every line meant for the stream
// would land in that file, a result among them. Each closed one is opened on
// /dev/null. This is a constructor run before every static initialiser and
// main, in an object that vad_add_program links into every program: no new
// program can forget it and no file can be opened before it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The line for a run that cannot start, on standard error if that is open.
void say(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t w = write(2, text, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    left -= size_t(w);
  }
}

__attribute__((constructor(101))) void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower numbers are open, so the lowest free one is fd itself.
    const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got == fd) continue;
    const int err = errno;
    // Without /dev/null the number stays free for a result: no run at all.
    if (fd < 2) {
      say("FATAL: a standard stream is closed and /dev/null cannot be opened: ");
      say(got < 0 ? std::strerror(err) : "another number came");
      say("\n");
    }
    _exit(1);
  }
}

}  // namespace
