#pragma once

namespace vorquill {

// The window a program's console is, and the program's presence in it, as
// the system sees them. The platform folder implements them; on POSIX a
// terminal outlives the program, and none of this applies.

// Marks this process as a running Vorquill program until it ends: the
// installer and the uninstaller replace or remove nothing while one runs
// (Windows).
void markProgramRunning();

// Whether this program is the only process in its console window, with the
// console as its input: started from Explorer or the Start menu, not from a
// prompt, so that the window closes as the program ends. Never on POSIX.
bool consoleClosesAtExit();

// "Press a key to close" on the console, and a wait for the next key
// pressed there (one typed before does not count).
void waitForAKeyToClose();

}  // namespace vorquill
