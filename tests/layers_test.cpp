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

struct Layer {
  std::string folder;                // relative to the source tree
  std::vector<std::string> allowed;  // include prefixes under src/
  bool onlyThese = false;            // also no header of the tools beside it
};

// The most specific folder first.
const std::vector<Layer> kLayers = {
    {"src/common", {"common/"}},
    {"src/console", {"common/", "console/"}},
    {"src/midi", {"common/", "midi/"}},
    {"src/k1", {"common/", "midi/", "k1/"}},
    {"src/patch_library", {"common/", "k1/", "patch_library/"}},
    {"src/flow", {"common/", "console/", "midi/", "k1/", "patch_library/", "flow/"}},
    // The wire's layers and the platforms know MIDI, not the K1: no file
    // of link/ or host/ includes from k1/.
    {"src/link", {"common/", "midi/", "link/"}},
    {"src/sim", {"common/", "midi/", "k1/", "link/", "sim/"}},
    // The portable headers of the platform's seams, which each platform
    // folder implements.
    {"src/host/durable_files", {"common/", "host/durable_files.h"}},
    {"src/host/interrupts.h", {}},
    {"src/host/library_files", {"common/", "patch_library/", "host/library_files.h", "host/durable_files.h"}},
    {"src/host/standard_stream", {"common/", "host/standard_stream", "host/terminal_info.h"}},
    {"src/host/system_clock.h", {"common/"}},
    {"src/host/state_folder.h", {}},
    {"src/host/key_input.h", {"common/"}},
    {"src/host/terminal_info.h", {}},
    {"src/host/program_arguments.h", {}},
    {"src/host/thread_placement.h", {}},
    {"src/host/console_window.h", {}},
    {"src/host/library_home.h", {}},
    {"src/host/text_console", {"console/", "host/text_console.h"}},
    {"src/host/midi_", {"common/", "midi/", "link/", "sim/", "host/midi_link.h", "host/midi_platform.h"}},
    // This platform's devices, behind the MIDI link's portable interface.
    {"src/host/posix/midi/", {"common/", "midi/", "link/", "host/posix/", "host/midi_link.h", "host/midi_platform.h"}},
    {"src/host/posix/terminal/", {"common/", "console/", "host/posix/", "host/text_console.h"}},
    {"src/host/posix",
     {"common/", "console/", "patch_library/", "host/posix/", "host/console_window.h", "host/durable_files.h",
      "host/interrupts.h", "host/key_input.h", "host/library_files.h", "host/library_home.h",
      "host/program_arguments.h", "host/standard_stream", "host/state_folder.h", "host/system_clock.h",
      "host/terminal_info.h", "host/thread_placement.h"}},
    // The same for Windows.
    {"src/host/windows/midi/",
     {"common/", "midi/", "link/", "host/windows/", "host/midi_link.h", "host/midi_platform.h", "host/system_clock.h"}},
    {"src/host/windows/console/",
     {"common/", "console/", "host/windows/", "host/text_console.h", "host/interrupts.h", "host/key_input.h"}},
    {"src/host/windows",
     {"common/", "patch_library/", "host/windows/", "host/console_window.h", "host/durable_files.h",
      "host/interrupts.h", "host/library_files.h", "host/library_home.h", "host/program_arguments.h",
      "host/standard_stream", "host/state_folder.h", "host/system_clock.h", "host/terminal_info.h",
      "host/thread_placement.h"}},
    // vorquill itself: its options and main.
    {"src/vorquill/options", {"common/", "vorquill/options", "host/midi_link.h"}},
    {"src/vorquill/main.cpp", {"common/", "console/", "k1/", "patch_library/", "flow/", "sim/", "host/", "vorquill/"}},
    // The librarian's renderers: records in, text out.
    {"src/librarian/sheet", {"common/", "k1/", "librarian/sheet/"}, true},
    // The librarian: no prompts and no terminal, and the platform only
    // through its seams. Its folders include each other as "librarian/base/...".
    {"src/librarian/base", {"common/", "console/", "midi/", "k1/", "host/key_input.h", "librarian/base/"}},
    {"src/librarian/import", {"common/", "midi/", "k1/", "librarian/base/", "librarian/import/"}},
    {"src/librarian/content",
     {"common/", "k1/", "patch_library/", "sim/", "librarian/base/", "librarian/import/", "librarian/content/"}},
    {"src/librarian/files",
     {"common/", "patch_library/", "host/durable_files.h", "host/interrupts.h", "librarian/base/", "librarian/import/",
      "librarian/content/", "librarian/files/"}},
    {"src/librarian/history",
     {"common/", "k1/", "host/durable_files.h", "host/interrupts.h", "host/state_folder.h", "librarian/base/",
      "librarian/history/"}},
    {"src/librarian/session",
     {"common/", "midi/", "k1/", "host/midi_link.h", "host/interrupts.h", "host/system_clock.h", "librarian/base/",
      "librarian/history/", "librarian/session/"}},
    {"src/librarian/commands",
     {"common/", "console/", "midi/", "k1/", "patch_library/", "host/key_input.h", "host/library_files.h",
      "librarian/base/", "librarian/import/", "librarian/content/", "librarian/files/", "librarian/history/",
      "librarian/session/", "librarian/sheet/", "librarian/commands/"}},
    {"src/librarian/main.cpp",
     {"common/", "host/console_window.h", "host/interrupts.h", "host/program_arguments.h", "host/standard_streams.h",
      "host/terminal_info.h", "librarian/base/", "librarian/commands/"}},
};

const std::vector<std::string> kSourceFolders = {"common/", "console/", "midi/", "k1/",       "patch_library/", "flow/",
                                                 "link/",   "sim/",     "host/", "vorquill/", "librarian/"};

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

const Layer* layerOf(const std::string& file) {
  for (const Layer& layer : kLayers) {
    if (startsWith(file, layer.folder)) return &layer;
  }
  return nullptr;
}

TEST(Layers, EveryIncludeStaysInItsLayer) {
  const fs::path root = VORQUILL_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int filesChecked = 0;
  for (const std::string top : {"src"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const Layer* layer = layerOf(file);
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
        if (!inSource && !layer->onlyThese) continue;  // a header beside the file, or a system one
        const bool allowed = std::any_of(layer->allowed.begin(), layer->allowed.end(),
                                         [&](const std::string& prefix) { return startsWith(target, prefix); });
        EXPECT_TRUE(allowed) << file << ":" << number << " includes \"" << target << "\" from above its layer";
      }
    }
  }
  EXPECT_GT(filesChecked, 50) << "the source tree was not found at " << root;
}

TEST(Layers, TheRulesCatchAnIncludeFromAbove) {
  // The table itself: k1 and library may not reach the program's wiring.
  for (const std::string file : {"src/k1/transfer.cpp", "src/patch_library/library.cpp", "src/console/console.cpp",
                                 "src/common/errors.h", "src/librarian/sheet/text_sheet.cpp"}) {
    const Layer* layer = layerOf(file);
    ASSERT_NE(layer, nullptr) << file;
    for (const std::string above : {"flow/program.h", "host/posix/steady_clock.h"}) {
      EXPECT_TRUE(std::none_of(layer->allowed.begin(), layer->allowed.end(),
                               [&](const std::string& prefix) { return startsWith(above, prefix); }))
          << file << " may include " << above;
    }
  }
  // The renderers take what they show as arguments, not from the tool around them.
  const Layer* sheet = layerOf("src/librarian/sheet/json_sheet.cpp");
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->onlyThese);
  for (const std::string other : {"librarian/base/terminal_text.h", "console/cp437.h", "patch_library/library.h"}) {
    EXPECT_TRUE(std::none_of(sheet->allowed.begin(), sheet->allowed.end(), [&](const std::string& prefix) {
      return startsWith(other, prefix);
    })) << other;
  }
}

// Operating-system headers, POSIX and Windows alike; the standard library's
// own headers (<csignal>, <thread>, <filesystem>) are portable and allowed.
bool namesOperatingSystemHeader(const std::string& header) {
  static const std::vector<std::string> kHeaders = {
      "unistd.h", "fcntl.h",    "termios.h", "poll.h",    "signal.h",         "dirent.h",   "grp.h",
      "pwd.h",    "pthread.h",  "sched.h",   "getopt.h",  "windows.h",        "mmsystem.h", "io.h",
      "conio.h",  "winsock2.h", "curses.h",  "ncurses.h", "ncursesw/curses.h"};
  if (startsWith(header, "sys/") || startsWith(header, "asm/") || startsWith(header, "linux/") ||
      startsWith(header, "sound/")) {
    return true;
  }
  return std::find(kHeaders.begin(), kHeaders.end(), header) != kHeaders.end();
}

// The platform folders: every operating-system call of both programs lives
// in one of them, so a second platform is a new folder beside them.
bool inPlatformFolder(const std::string& file) {
  return startsWith(file, "src/host/posix/") || startsWith(file, "src/host/windows/");
}

TEST(Layers, OperatingSystemHeadersOnlyInThePlatformFolders) {
  const fs::path root = VORQUILL_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  for (const std::string top : {"src"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (inPlatformFolder(file)) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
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
  for (const std::string header : {"csignal", "thread", "filesystem", "cstdio", "string.h", "gtest/gtest.h"}) {
    EXPECT_FALSE(namesOperatingSystemHeader(header)) << header;
  }
  EXPECT_TRUE(inPlatformFolder("src/host/posix/posix_files.cpp"));
  EXPECT_FALSE(inPlatformFolder("src/librarian/files/library_writer.cpp"));
  EXPECT_FALSE(inPlatformFolder("src/vorquill/main.cpp"));
}

}  // namespace
}  // namespace vorquill
