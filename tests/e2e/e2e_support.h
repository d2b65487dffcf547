#pragma once

#include <cstdlib>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace vorquill::testing {

// The binaries under test.
inline const std::string kProgram = VORQUILL_BINARY;
inline const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;

// The sample library of 64 patches in `dir`.
inline bool writeSampleLibrary(const TempDir& dir) {
  return std::system((kLibraryTool + " sample -o " + shellQuote(dir.path().string()) + " 2>/dev/null").c_str()) == 0;
}

// A pane command that runs the program with `arguments` (`environment`
// settings in front) in the pane's folder and records its exit status
// (status.txt), its stderr (stderr.txt) and the terminal settings before and
// after it (stty.before, stty.after); the pane then keeps its last screen.
inline std::string recordedRun(const std::string& arguments, const std::string& environment = "") {
  return "sh -c " + shellQuote("stty -g > stty.before; env " + environment + " " + kProgram + " " + arguments +
                               " 2> stderr.txt; echo $? > status.txt; stty -g > stty.after; exec sleep 600");
}

// Waits for the end of a recordedRun.
inline bool waitForRecordedEnd(TmuxSession& session, const TempDir& dir) {
  return session.waitFor([&] { return !dir.read("stty.after").empty(); });
}

}  // namespace vorquill::testing
