#include "host/thread_placement.h"

#include <pthread.h>
#include <sched.h>

namespace vorquill {

void keepOffThisProcessor(std::thread& thread) {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int here = ::sched_getcpu();
  if (here < 0) return;
  CPU_CLR(here, &allowed);
  if (CPU_COUNT(&allowed) > 0) ::pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
}

}  // namespace vorquill
