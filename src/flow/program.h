#pragma once

#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/clock.h"
#include "console/console.h"
#include "flow/library_preload.h"
#include "flow/patch_prompt.h"
#include "flow/prompt_loop.h"
#include "midi/port_io.h"
#include "patch_library/file_system.h"
#include "patch_library/library.h"

namespace vorquill {

// What the three prompts choose: the K1's channel, the location written to
// and the patch sent.
struct Selection {
  int midiChannel = 1;  // 1 to 16
  int k1Program = 0;    // 0 (IA1) to 127 (eD8)
  int patchNo = 1;      // 1 to patchCount
};

// The whole program: its services, what the prompts have chosen, the
// library, and each prompt's own state, for the whole run.
struct Program {
  Program(ConsoleBackend& consoleBackend, FileSystem& fileSystem, PortIo& portIo, Clock& tickClock)
      : console(consoleBackend, tickClock), files(fileSystem), ports(portIo), clock(tickClock) {}

  Console console;
  FileSystem& files;
  PortIo& ports;
  Clock& clock;

  // Where the library is looked for, as given ("." for the current folder)
  // and as the user knows it (the current folder's path), for the message
  // after a missing-file exit, which says how to make a library there
  // (noLibraryAdvice).
  std::string libraryFolder = ".";
  std::string shownLibraryFolder = ".";

  Selection selection;
  Library library;
  // When set, start-up takes the library from it instead of loading it.
  std::unique_ptr<LibraryPreload> preload;

  Bytes channelText;  // the channel field
  LocationField locationField;
  PatchPromptState patchState;
};

// How a run ended.
struct RunResult {
  int exitStatus = 0;      // 0 after Esc, 1 after a fatal exit
  std::string message;     // the fatal exit's text as shown, "" after Esc
  std::string diagnostic;  // the cause of a program error
  std::string advice;      // lines for stderr after the message: what to do; "" for none
};

// Start-up, then the prompts until the program ends. Every end closes the
// library files and waits for a beep still sounding.
RunResult runProgram(Program& program);

// The fatal exits' screen output.
void missingFileExit(Console& console, const std::string& fileName);
void programErrorExit(Console& console);

}  // namespace vorquill
