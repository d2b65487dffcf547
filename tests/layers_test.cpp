// Each folder may include only from the layers below it; the build targets
// link the same way, so this keeps a stray include from compiling quietly
// because the header happens to be on the include path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vorquill {
namespace {

namespace fs = std::filesystem;

// Reads the .h and .cpp files under src and tools line by line and checks their include lines as
// text. A file's path selects the first table row whose folder string it begins with, and its
// quoted includes are matched by prefix against that row's list. A second walk looks at
// angle-bracket includes and reports operating-system headers outside the two platform folders.
// Two further tests give the table and the helpers fixed names, so a loosened rule shows even when
// no source file makes use of it. Nothing is preprocessed, so an include in an inactive #if branch
// counts too.
struct Layer {
  // Compared as a plain string prefix, not by path component: "src/host/midi_" covers the files
  // whose names begin that way, and a full file name covers one header.
  std::string folder;                // relative to the source tree
  // An empty list refuses quoted includes from the folders in kSourceFolders. An entry may stop
  // short of a full name: "host/standard_stream" admits "host/standard_streams.h" as well.
  std::vector<std::string> allowed;  // include prefixes under src/
  // When set, a quoted include that matches none of the known source folders is checked too rather
  // than skipped, so even a bare "name.h" beside the file is refused unless a prefix admits it.
  bool onlyThese = false;            // also no header of the tools beside it
};

// The most specific folder first.
const std::vector<Layer> kLayers = {
    {"src/common", {"common/"}},
    {"src/console", {"common/", "console/"}},
    {"src/k1", {"common/", "k1/"}},
    {"src/library", {"common/", "k1/", "library/"}},
    {"src/flow", {"common/", "console/", "k1/", "library/", "flow/"}},
    {"src/link", {"common/", "k1/", "link/"}},
    {"src/sim", {"common/", "k1/", "link/", "sim/"}},
    // The portable headers of the platform's seams, which each platform
    // folder implements.
    {"src/host/durable_files", {"common/", "host/durable_files.h"}},
    {"src/host/interrupts.h", {}},
    {"src/host/library_files", {"common/", "library/", "host/library_files.h", "host/durable_files.h"}},
    {"src/host/standard_stream", {"common/", "host/standard_stream", "host/terminal_info.h"}},
    {"src/host/system_clock.h", {"common/"}},
    {"src/host/state_folder.h", {}},
    {"src/host/key_input.h", {"common/"}},
    {"src/host/terminal_info.h", {}},
    {"src/host/program_arguments.h", {}},
    {"src/host/thread_placement.h", {}},
    {"src/host/console_window.h", {}},
    {"src/host/library_home", {"common/", "library/", "host/library_home.h"}},
    {"src/host/text_console", {"console/", "host/text_console.h"}},
    {"src/host/midi_", {"common/", "k1/", "link/", "sim/", "host/midi_link.h", "host/midi_platform.h"}},
    // This platform's devices, behind the MIDI link's portable interface.
    {"src/host/posix/midi/", {"common/", "k1/", "link/", "host/posix/", "host/midi_link.h", "host/midi_platform.h"}},
    {"src/host/posix/terminal/", {"common/", "console/", "host/posix/", "host/text_console.h"}},
    {"src/host/posix",
     {"common/", "console/", "library/", "host/posix/", "host/console_window.h", "host/durable_files.h",
      "host/interrupts.h", "host/key_input.h", "host/library_files.h", "host/library_home.h",
      "host/program_arguments.h", "host/standard_stream", "host/state_folder.h", "host/system_clock.h",
      "host/terminal_info.h", "host/thread_placement.h"}},
    // The same for Windows.
    {"src/host/windows/midi/",
     {"common/", "k1/", "link/", "host/windows/", "host/midi_link.h", "host/midi_platform.h", "host/system_clock.h"}},
    {"src/host/windows/console/",
     {"common/", "console/", "host/windows/", "host/text_console.h", "host/interrupts.h", "host/key_input.h"}},
    {"src/host/windows",
     {"common/", "library/", "host/windows/", "host/console_window.h", "host/durable_files.h", "host/interrupts.h",
      "host/library_files.h", "host/library_home.h", "host/program_arguments.h", "host/standard_stream",
      "host/state_folder.h", "host/system_clock.h", "host/terminal_info.h", "host/thread_placement.h"}},
    {"src/host/options", {"common/", "host/options", "host/midi_link.h"}},
    {"src/host/main.cpp", {"common/", "console/", "k1/", "library/", "flow/", "sim/", "host/"}},
    // The librarian's renderers: records in, text out.
    {"tools/library_tool/sheet", {"common/", "k1/", "sheet/"}, true},
    // The librarian: no prompts and no terminal, and the platform only
    // through its seams. Its folders include each other as "base/...".
    {"tools/library_tool/base", {"common/", "console/", "k1/", "host/key_input.h", "base/"}},
    {"tools/library_tool/import", {"common/", "k1/", "base/", "import/"}},
    {"tools/library_tool/content", {"common/", "k1/", "library/", "sim/", "base/", "import/", "content/"}},
    {"tools/library_tool/files",
     {"common/", "library/", "host/durable_files.h", "host/interrupts.h", "base/", "import/", "content/", "files/"}},
    {"tools/library_tool/history",
     {"common/", "k1/", "host/durable_files.h", "host/interrupts.h", "host/state_folder.h", "base/", "history/"}},
    {"tools/library_tool/session",
     {"common/", "k1/", "host/midi_link.h", "host/interrupts.h", "host/system_clock.h", "base/", "history/",
      "session/"}},
    {"tools/library_tool/commands",
     {"common/", "console/", "k1/", "library/", "host/key_input.h", "host/library_files.h", "base/", "import/",
      "content/", "files/", "history/", "session/", "sheet/", "commands/"}},
    {"tools",
     {"common/", "host/console_window.h", "host/interrupts.h", "host/program_arguments.h", "host/standard_streams.h",
      "host/terminal_info.h", "base/", "commands/"}},
};

// An include that begins with one of these is held to the table. A new folder of sources has to be
// added here as well as to kLayers, or includes of its headers are skipped as if they were system
// ones.
const std::vector<std::string> kSourceFolders = {
    "common/", "console/", "k1/", "library/", "flow/", "link/", "sim/", "host/",
    // The librarian's own folders.
    "base/", "import/", "content/", "files/", "history/", "session/", "commands/", "sheet/"};

// Searching backwards from position 0 can only match at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The first match wins, so the order of the table matters: "src/host/posix/midi/x.cpp" must meet
// the "src/host/posix/midi/" row before "src/host/posix", whose list has no k1/ or link/. The last
// row, "tools", takes whatever under tools the earlier ones did not, while a new file directly in
// src/host that fits no row gets null.
const Layer* layerOf(const std::string& file) {
  for (const Layer& layer : kLayers) {
    if (startsWith(file, layer.folder)) return &layer;
  }
  return nullptr;
}

TEST(Layers, EveryIncludeStaysInItsLayer) {
  const fs::path root = VORQUILL_SOURCE_DIR;
  // The raw string needs its "re" delimiter because the pattern itself contains a parenthesis
  // followed by a quote. The anchor leaves out lines that begin with //.
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int filesChecked = 0;
  for (const std::string top : {"src", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      // The generic form has forward slashes on Windows too, as the table's folders do.
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const Layer* layer = layerOf(file);
      // Fatal, because the layer is dereferenced below; the walk ends at the first file without a
      // row.
      ASSERT_NE(layer, nullptr) << file << " is in no layer: add its folder to the table";
      ++filesChecked;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        const std::string target = match[1];
        const bool inSource = std::any_of(kSourceFolders.begin(), kSourceFolders.end(),
                                          [&](const std::string& folder) { return startsWith(target, folder); });
        // Most rows leave such names alone.
        if (!inSource && !layer->onlyThese) continue;  // a header beside the file, or a system one
        const bool allowed = std::any_of(layer->allowed.begin(), layer->allowed.end(),
                                         [&](const std::string& prefix) { return startsWith(target, prefix); });
        // Not fatal, so one run lists the offending lines together. For example, "flow/program.h"
        // in a src/library file is known by "flow/" but begins with none of common/, k1/ or
        // library/, and is reported.
        EXPECT_TRUE(allowed) << file << ":" << number << " includes \"" << target << "\" from above its layer";
      }
    }
  }
  // Keeps the test from passing when the walk found next to nothing to check.
  EXPECT_GT(filesChecked, 50) << "the source tree was not found at " << root;
}

TEST(Layers, TheRulesCatchAnIncludeFromAbove) {
  // The table itself: k1 and library may not reach the program's wiring.
  for (const std::string file : {"src/k1/transfer.cpp", "src/library/library.cpp", "src/console/console.cpp",
                                 "src/common/errors.h", "tools/library_tool/sheet/text_sheet.cpp"}) {
    // Only the path's text matters here; the file need not exist.
    const Layer* layer = layerOf(file);
    ASSERT_NE(layer, nullptr) << file;
    // One header from the program's wiring and one from a platform folder: widening a row to all
    // of "host/" would fail on the second.
    for (const std::string above : {"flow/program.h", "host/posix/steady_clock.h"}) {
      EXPECT_TRUE(std::none_of(layer->allowed.begin(), layer->allowed.end(),
                               [&](const std::string& prefix) { return startsWith(above, prefix); }))
          << file << " may include " << above;
    }
  }
  // The renderers take what they show as arguments, not from the tool around them.
  const Layer* sheet = layerOf("tools/library_tool/sheet/json_sheet.cpp");
  ASSERT_NE(sheet, nullptr);
  // The prefix list alone would not hold the renderers to it, since names outside kSourceFolders
  // are skipped without this flag.
  EXPECT_TRUE(sheet->onlyThese);
  for (const std::string other : {"base/terminal_text.h", "console/cp437.h", "library/library.h"}) {
    EXPECT_TRUE(std::none_of(sheet->allowed.begin(), sheet->allowed.end(), [&](const std::string& prefix) {
      return startsWith(other, prefix);
    })) << other;
  }
}

// Operating-system headers, POSIX and Windows alike; the standard library's
// own headers (<csignal>, <thread>, <filesystem>) are portable and allowed.
bool namesOperatingSystemHeader(const std::string& header) {
  // Built once, on the first call, and compared as whole names.
  static const std::vector<std::string> kHeaders = {
      "unistd.h", "fcntl.h",    "termios.h", "poll.h",    "signal.h",         "dirent.h",   "grp.h",
      "pwd.h",    "pthread.h",  "sched.h",   "getopt.h",  "windows.h",        "mmsystem.h", "io.h",
      "conio.h",  "winsock2.h", "curses.h",  "ncurses.h", "ncursesw/curses.h"};
  // Whole directories of system headers, so "sys/stat.h" needs no entry of its own.
  if (startsWith(header, "sys/") || startsWith(header, "asm/") || startsWith(header, "linux/") ||
      startsWith(header, "sound/")) {
    return true;
  }
  // Exact equality keeps lookalikes apart: "signal.h" is found, "csignal" is not.
  return std::find(kHeaders.begin(), kHeaders.end(), header) != kHeaders.end();
}

// The platform folders: every operating-system call of both programs lives
// in one of them, so a second platform is a new folder beside them.
bool inPlatformFolder(const std::string& file) {
  // The trailing slashes limit this to files inside the two folders; src/host/main.cpp and the
  // portable headers beside it stay under the rule.
  return startsWith(file, "src/host/posix/") || startsWith(file, "src/host/windows/");
}

TEST(Layers, OperatingSystemHeadersOnlyInThePlatformFolders) {
  const fs::path root = VORQUILL_SOURCE_DIR;
  // Takes only the angle-bracket form; the quoted form belongs to the layer test above.
  const std::regex include(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  for (const std::string top : {"src", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (inPlatformFolder(file)) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        // The search has to come first: match[1] holds the header's name only after it succeeds.
        if (std::regex_search(line, match, include) && namesOperatingSystemHeader(match[1])) {
          ADD_FAILURE() << file << ":" << number << " includes <" << match[1]
                        << ">: operating-system calls belong in src/host/posix or src/host/windows";
        }
      }
    }
  }
}

TEST(Layers, TheOperatingSystemRuleKnowsTheHeaders) {
  for (const std::string header :
       {"unistd.h", "sys/stat.h", "asm/termbits.h", "windows.h", "poll.h", "dirent.h", "sound/asound.h"}) {
    EXPECT_TRUE(namesOperatingSystemHeader(header)) << header;
  }
  // Names close to the listed ones, such as "string.h", which must stay usable outside the
  // platform folders.
  for (const std::string header : {"csignal", "thread", "filesystem", "cstdio", "string.h", "gtest/gtest.h"}) {
    EXPECT_FALSE(namesOperatingSystemHeader(header)) << header;
  }
  EXPECT_TRUE(inPlatformFolder("src/host/posix/posix_files.cpp"));
  EXPECT_FALSE(inPlatformFolder("tools/library_tool/library_writer.cpp"));
  EXPECT_FALSE(inPlatformFolder("src/host/main.cpp"));
}

}  // namespace
}  // namespace vorquill
