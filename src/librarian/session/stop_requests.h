#pragma once

#include "host/interrupts.h"

namespace vorquill::tool {

// While one lives, Ctrl-C and the other stop signals only ask the command
// to stop, which it does where it leaves nothing half done; it ends by the
// signal once it has said what it did. A K1 session holds one of its own.
class StopRequests {
 public:
  bool requested() const { return InterruptGuard::requested(); }

 private:
  InterruptGuard guard_;
};

}  // namespace vorquill::tool
