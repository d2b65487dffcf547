#include "host/thread_placement.h"

#include <pthread.h>
#include <windows.h>

namespace vorquill {

// Within the calling thread's processor group: one of 64 processors is
// enough to keep off.
void keepOffThisProcessor(std::thread& thread) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0) return;
  const DWORD here = ::GetCurrentProcessorNumber();
  if (here >= sizeof(DWORD_PTR) * 8) return;
  const DWORD_PTR allowed = process & ~(static_cast<DWORD_PTR>(1) << here);
  if (allowed == 0) return;
  // mingw's std::thread is a winpthreads thread, whose Win32 handle this is.
  const HANDLE handle = ::pthread_gethandle(thread.native_handle());
  if (handle != nullptr) ::SetThreadAffinityMask(handle, allowed);
}

}  // namespace vorquill
