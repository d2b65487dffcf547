#pragma once

#include <windows.h>

// The console's stop requests (Ctrl-C, Ctrl-Break, closing the window,
// logoff, shutdown) for the guards and holds of host/interrupts.h, and what
// the program puts back before such a request or a crash ends it.
namespace vorquill::win32 {

// Something to put back before the process ends by a stop request or a
// crash: the console's mode, a MIDI device. Runs on whatever thread the end
// comes on, while the main thread may be anywhere: it must not wait for
// that thread. Up to eight; nullptr data is fine.
void addEndRestore(void (*restore)(const void* data), const void* data);
void removeEndRestore(void (*restore)(const void* data), const void* data);

// The signal number (as <csignal> numbers it on Linux) that a console event
// stands for: Ctrl-C and Ctrl-Break SIGINT (2), closing the window SIGHUP
// (1), logoff and shutdown SIGTERM (15); 0 for others.
int signalOfConsoleEvent(DWORD event);

// The console control handler itself, as the system calls it on a thread
// of its own; for tests, which cannot always make a console send one.
BOOL WINAPI onConsoleEvent(DWORD event);

}  // namespace vorquill::win32
