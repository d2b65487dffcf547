#pragma once

#include <signal.h>

namespace vorquill {

// The signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP, SIGQUIT), as
// a set: what a wait blocks and lets through while it sleeps, so that no
// request to stop can come between its check and its sleep.
sigset_t stopSignalSet();

}  // namespace vorquill
