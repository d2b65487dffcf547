#pragma once

#include <string>

#include "common/bytes.h"
#include "common/clock.h"
#include "console/console.h"
#include "library/file_system.h"
#include "library/library.h"

namespace vorquill {

// The one program state, shared by every operation for the whole run.
struct Program {
  Program(ConsoleBackend& consoleBackend, FileSystem& fileSystem, Clock& tickClock)
      : console(consoleBackend, tickClock), files(fileSystem), clock(tickClock) {}

  Console console;
  FileSystem& files;
  Clock& clock;

  int midiChannel = 1;  // 1 to 16
  int patchNo = 1;      // 1 to patchCount
  int k1Program = 0;    // 0 (IA1) to 127 (eD8)
  Library library;
};

// How a run ended.
struct RunResult {
  int exitStatus = 0;      // 0 after Esc, 1 after a fatal exit
  std::string message;     // the fatal exit's text as shown, "" after Esc
  std::string diagnostic;  // the cause of a program error
};

// Start-up, then the prompts until the program ends. Every end closes the
// library files and waits for a beep still sounding.
RunResult runProgram(Program& program);

// The fatal exits' screen output.
void missingFileExit(Console& console, const std::string& fileName);
void programErrorExit(Console& console);

}  // namespace vorquill
