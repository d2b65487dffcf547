#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "common/version_text.h"
#include "flow/program.h"
#include "host/console_window.h"
#include "host/library_files.h"
#include "host/library_home.h"
#include "host/midi_link.h"
#include "host/program_arguments.h"
#include "host/standard_streams.h"
#include "host/system_clock.h"
#include "host/text_console.h"
#include "host/thread_placement.h"
#include "vorquill/options.h"

namespace {

constexpr int kUsageError = 2;

// Messages name devices, paths and arguments from outside: a control byte
// in them is shown escaped, never sent to the terminal.
// Through the standard streams, so that a console shows them in UTF-8
// whatever its code page.
void printError(std::ostream& err, const std::string& message) {
  err << "vorquill: " << vorquill::escapedLines(message) << "\n";
}

// The folder the library is read from, as a path the user knows.
std::string currentFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string("the current folder") : folder.u8string();
}

int usageError(std::ostream& err, const std::string& message) {
  printError(err, message + "\nTry 'vorquill --help'.");
  return kUsageError;
}

bool hasLibrary(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::exists(folder / "k1Index.dat", error) ||
         std::filesystem::exists(folder / "k1Index.txt", error);
}

// The names of what a folder holds; nothing when it cannot be read whole.
std::optional<std::vector<std::string>> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().u8string());
  }
  if (error) return std::nullopt;
  return names;
}

// Started from Explorer or the Start menu, with no command line, where no
// library is: the run goes to the user's library folder, made with the
// sample library the first time (the librarian says so), or when it is
// there and empty. False, with the reason or what to do said, when that
// cannot be.
bool enterLibraryHome(std::ostream& err) {
  const auto home = vorquill::libraryHomeFolder();
  if (!home) return true;
  const std::filesystem::path folder = std::filesystem::u8path(*home);
  std::error_code error;
  const bool there = std::filesystem::exists(folder, error);
  if (!there || (std::filesystem::is_directory(folder, error) && !hasLibrary(folder))) {
    const auto names = there ? namesIn(folder) : std::vector<std::string>();
    if (names && vorquill::takesTheSampleLibrary(*names)) {
      if (const auto problem = vorquill::makeSampleLibrary(*home)) {
        printError(err, "cannot make the library folder " + *home + ": " + *problem);
        return false;
      }
    } else if (names) {
      err << "vorquill: " << vorquill::escapedLines(vorquill::libraryHomeAdvice(vorquill::systemPath(*home)));
      return false;
    }
  }
  std::filesystem::current_path(folder, error);
  if (error) {
    printError(err, "cannot go to the library folder " + *home + ": " + error.message());
    return false;
  }
  return true;
}

// A library folder named on the command line or in the environment that is
// not there, or no folder: said before the screen changes, with how to make
// a library there. False when it is refused.
bool libraryFolderThere(std::ostream& err, const std::string& folder) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::u8path(folder);
  if (std::filesystem::is_directory(path, error)) return true;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    printError(err, folder + ": not a folder");
  } else {
    printError(err, folder + ": no such folder");
    err << "vorquill: " << vorquill::escapedLines(vorquill::noLibraryAdvice(folder, folder));
  }
  return false;
}

int run(vorquill::StandardStreams& streams, const std::vector<std::string>& arguments, bool ownWindow) {
  using namespace vorquill;
  Options options;
  try {
    options = parseOptions(arguments);
  } catch (const std::invalid_argument& error) {
    return usageError(streams.err(), error.what());
  }
  const std::string folder = libraryFolderOf(options, environmentVariable("VORQUILL_LIBRARY"));
  const bool inCurrentFolder = folder == ".";
  if (arguments.empty() && inCurrentFolder && ownWindow && !hasLibrary(".") && !enterLibraryHome(streams.err())) {
    return 1;
  }
  if (options.help || options.version || options.listMidi) {
    // A listing cut short by a full disk or a closed file is no success.
    streams.out() << (options.help      ? usageText()
                      : options.version ? versionText("vorquill", VORQUILL_VERSION)
                                        : escapedLines(midiDeviceListing()));
    return streams.finish("vorquill", 0);
  }
  if (const auto problem = textConsoleProblem()) {
    printError(streams.err(), *problem);
    return kUsageError;
  }

  // The link comes before the terminal and the library: a device that will
  // not open ends the run before the screen changes, and the direct ports
  // give up root before any file is read.
  Clock& clock = systemClock();
  std::unique_ptr<PortIo> ports;
  try {
    ports = openChosenMidiLink(options.midi, std::getenv("VORQUILL_MIDI"), clock);
  } catch (const MidiLinkError& error) {
    printError(streams.err(), error.what());
    return kUsageError;
  }

  if (!inCurrentFolder && !libraryFolderThere(streams.err(), folder)) return 1;
  const auto files = libraryFolderFiles(folder);
  RunResult result;
  try {
#ifndef VORQUILL_WITHOUT_READ_AHEAD
    // The library loads while the terminal is set up and the title drawn.
    auto preload = std::make_unique<LibraryPreload>(*files, keepOffThisProcessor);
#endif
    const auto console = openTextConsole();
    Program program(*console, *files, *ports, clock);
    program.libraryFolder = folder;
    program.shownLibraryFolder = inCurrentFolder ? currentFolder() : folder;
#ifndef VORQUILL_WITHOUT_READ_AHEAD
    program.preload = std::move(preload);
#endif
    result = runProgram(program);
  } catch (const TextConsoleError& error) {
    printError(streams.err(), error.what());
    return kUsageError;
  } catch (const std::exception& error) {
    printError(streams.err(), error.what());
    return 1;
  }
  // The screen is gone with the terminal's own screen back: repeat the
  // reason for a fatal end where it stays readable, naming a folder other
  // than the current one.
  if (!result.message.empty()) {
    printError(streams.err(), (inCurrentFolder ? "" : folder + ": ") + result.message +
                                  (result.diagnostic.empty() ? "" : " (" + result.diagnostic + ")"));
  }
  if (!result.advice.empty()) streams.err() << "vorquill: " << vorquill::escapedLines(result.advice);
  return result.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorquill;
  markProgramRunning();
  StandardStreams streams;
  // A window that closes as the program ends stays until what it says has
  // been read.
  const bool ownWindow = consoleClosesAtExit();
  const int status = run(streams, programArguments(argc, argv), ownWindow);
  if (ownWindow) {
    streams.out().flush();
    waitForAKeyToClose();
  }
  return status;
}
