// interrupt: handler objects registered per signal over sigaction.
#include "interrupt.h"

#include <cstring>

namespace {

// Newest handler per signal, read by the signal handler.
Interrupt_handler* volatile gNewest[NSIG];
// Disposition before the first registration, put back with the last handler.
struct sigaction gSaved[NSIG];

}  // namespace

void Interrupt_handler::dispatch(int signo) {
  if (signo <= 0 || signo >= NSIG) return;
  Interrupt_handler* h = gNewest[signo];
  if (h) h->interrupt();
}

Interrupt_handler::Interrupt_handler(int signo) : Signo(signo), Registered(false), Prev(nullptr) {
  if (signo <= 0 || signo >= NSIG) return;
  if (!gNewest[signo]) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = &Interrupt_handler::dispatch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns on the signal
    if (sigaction(signo, &sa, &gSaved[signo]) != 0) return;
  }
  Prev = gNewest[signo];
  gNewest[signo] = this;
  Registered = true;
}

Interrupt_handler::~Interrupt_handler() {
  if (!Registered) return;
  if (gNewest[Signo] == this) {
    gNewest[Signo] = Prev;
  } else {
    // Destroyed out of order: unlink from the chain of newer handlers.
    for (Interrupt_handler* h = gNewest[Signo]; h; h = h->Prev) {
      if (h->Prev == this) {
        h->Prev = Prev;
        break;
      }
    }
  }
  if (!gNewest[Signo]) sigaction(Signo, &gSaved[Signo], nullptr);
  Registered = false;
}
