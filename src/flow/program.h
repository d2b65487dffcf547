#pragma once

#include <string>

#include "common/bytes.h"
#include "common/clock.h"
#include "console/console.h"
#include "k1/port_io.h"
#include "library/file_system.h"
#include "library/library.h"

namespace vorquill {

// The one program state, shared by every operation for the whole run.
struct Program {
  Program(ConsoleBackend& consoleBackend, FileSystem& fileSystem, PortIo& portIo, Clock& tickClock)
      : console(consoleBackend, tickClock), files(fileSystem), ports(portIo), clock(tickClock) {}

  Console console;
  FileSystem& files;
  PortIo& ports;
  Clock& clock;

  int midiChannel = 1;  // 1 to 16
  int patchNo = 1;      // 1 to patchCount
  int k1Program = 0;    // 0 (IA1) to 127 (eD8)
  Library library;

  // The prompts' fields and places.
  Bytes channelText;
  Bytes locationText;
  int locationColumn = 55;    // the location field on row 6
  int patchFieldColumn = 59;  // the patch field on row 15
  int shownPatchNo = 0;       // the patch whose line row 12 shows
  Bytes currentLine;          // that line, as read when it was shown
  Bytes patchEntry;           // the patch field's text, kept across visits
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
