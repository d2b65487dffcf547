#include "common/errors.h"
#include "flow/program.h"
#include "flow/prompt_loop.h"

namespace vorquill {
namespace {

const Bytes kTitle = "Vorquill";
const Bytes kProgramErrorText = "program error encountered";

// The refusals and the missing file are shown at the cursor, which start-up
// left at row 2, column 17.
void showStartupFailure(Console& console, const Bytes& message) {
  console.printText(message);
  console.newLine();
  console.beep();
}

void startUp(Program& program) {
  program.selection = Selection{};

  Console& console = program.console;
  console.clearScreen();
  console.locate(1, 16);
  console.printText(kTitle);
  console.newLine();
  console.locate(2, 17);

  if (program.preload) {
    program.preload->waitUntilOpen();
    console.printText("loading...");
    program.library = program.preload->finish();
  } else {
    program.library = openLibrary(program.files);
    console.printText("loading...");
    buildNameTables(program.library);
  }

  console.locate(2, 17);
  console.printNumber(program.library.patchCount);
  console.printText(" Patches Available");
  console.newLine();
}

}  // namespace

void missingFileExit(Console& console, const std::string& fileName) {
  showStartupFailure(console, fileName + " -- missing file.");
}

void programErrorExit(Console& console) {
  console.locate(16, 1);
  console.printText(kProgramErrorText);
  console.newLine();
  console.beep();
}

RunResult runProgram(Program& program) {
  RunResult result;
  try {
    startUp(program);
    promptLoop(program);
  } catch (const MissingFileError& error) {
    missingFileExit(program.console, error.fileName());
    result = {1, error.what(), error.reason(), ""};
    // A file that is there but cannot be read has its reason; one that is
    // not there at all wants a library made.
    if (!program.files.exists(error.fileName())) {
      result.advice = noLibraryAdvice(program.libraryFolder, program.shownLibraryFolder);
    }
  } catch (const LibraryRefused& error) {
    showStartupFailure(program.console, error.what());
    result = {1, error.what(), error.reason(), error.advice()};
  } catch (const std::exception& error) {
    programErrorExit(program.console);
    result = {1, kProgramErrorText, error.what(), ""};
  }
  program.library = Library();  // closes both files
  program.console.waitForBeep();
  return result;
}

}  // namespace vorquill
