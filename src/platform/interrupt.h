#pragma once
// Ctrl+C (SIGINT) as a request to stop, while work runs that must end in a known state (a
// long walk with files of its own beside the database, a switch-over of files). Inside a
// TInterruptScope an interrupt is only recorded; the work asks for it at the points where it
// can stop cleanly and says what it kept. Scopes nest: the outermost installs the handler and
// puts the previous disposition back when it ends, dropping an interrupt nobody took (the
// work it came during has finished by then and reported so). Outside every scope SIGINT does
// what it did before. For the user-interface thread only.

namespace orv::platform {

class TInterruptScope {
 public:
  TInterruptScope();
  ~TInterruptScope();
  TInterruptScope(const TInterruptScope&) = delete;
  TInterruptScope& operator=(const TInterruptScope&) = delete;
};

// Whether an interrupt arrived inside a scope and has not been taken.
bool InterruptPending();
// Takes the pending interrupt: true once for each time one arrived.
bool TakeInterrupt();

}  // namespace orv::platform
