#include "platform/interrupt.h"

#include <signal.h>

#include <atomic>

namespace orv::platform {
namespace {

std::atomic<bool> g_pending{false};
int g_depth = 0;
struct sigaction g_previous {};

extern "C" void OnInterrupt(int) { g_pending.store(true); }

}  // namespace

TInterruptScope::TInterruptScope() {
  if (g_depth++ > 0) return;
  g_pending.store(false);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a read or a wait goes on; the work looks when it can stop
  sigaction(SIGINT, &action, &g_previous);
}

TInterruptScope::~TInterruptScope() {
  if (--g_depth > 0) return;
  sigaction(SIGINT, &g_previous, nullptr);
  g_pending.store(false);
}

bool InterruptPending() { return g_pending.load(); }

bool TakeInterrupt() { return g_pending.exchange(false); }

}  // namespace orv::platform
