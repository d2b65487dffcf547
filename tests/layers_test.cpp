// The layer rule is the build's own: each folder's CMakeLists.txt says what
// its target links, and a file may include only from its own target and
// from the targets it links (directly, or through what those give their
// users). This test reads the CMake files of src/ and holds every include
// of src/ against them, so that a stray include cannot compile quietly
// because the header happens to be on the include path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorquill {
namespace {

namespace fs = std::filesystem;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CMakeCommand {
  std::string name;  // in lower case, as CMake takes it in any case
  std::vector<std::string> arguments;
};

// The commands of a CMake file with their arguments: quoted ones whole,
// comments left out. Enough of the language for the build's own files.
std::vector<CMakeCommand> cmakeCommands(const std::string& text) {
  std::vector<CMakeCommand> commands;
  std::size_t i = 0;
  const auto skipComment = [&] {
    while (i < text.size() && text[i] != '\n') ++i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '#') {
      skipComment();
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::string name;
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
      }
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= text.size() || text[i] != '(') continue;
      ++i;
      CMakeCommand command{name, {}};
      std::string argument;
      bool inArgument = false;
      int depth = 0;
      const auto endArgument = [&] {
        if (inArgument) command.arguments.push_back(argument);
        argument.clear();
        inArgument = false;
      };
      while (i < text.size()) {
        const char d = text[i];
        if (d == '"') {
          ++i;
          while (i < text.size() && text[i] != '"') {
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            argument += text[i++];
          }
          ++i;
          inArgument = true;
        } else if (d == '#') {
          endArgument();
          skipComment();
        } else if (std::isspace(static_cast<unsigned char>(d))) {
          endArgument();
          ++i;
        } else if (d == '(') {
          ++depth;
          argument += text[i++];
          inArgument = true;
        } else if (d == ')') {
          ++i;
          if (depth == 0) break;
          --depth;
          argument += ')';
        } else {
          argument += text[i++];
          inArgument = true;
        }
      }
      endArgument();
      commands.push_back(command);
    } else {
      ++i;
    }
  }
  return commands;
}

// The targets that the CMake files of src/ define, both platforms' alike,
// with what they link and which files are theirs.
class Build {
 public:
  explicit Build(const fs::path& root) : root_(root) {
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
      if (entry.is_regular_file() && entry.path().filename() == "CMakeLists.txt") read(entry.path());
    }
    for (Target& target : targets_) {
      for (const Link& link : target.links) {
        for (const std::size_t other : named(link.name)) target.linked.push_back({other, link.forUsers});
      }
    }
  }

  // The targets of a file: those that list it, or the one of the source
  // file of the same name beside it, or else those of its folder.
  std::set<std::size_t> ownersOf(const std::string& file) const {
    if (const auto listed = owners_.find(file); listed != owners_.end()) return listed->second;
    const fs::path path(file);
    if (path.extension() == ".h") {
      const std::string source = fs::path(path).replace_extension(".cpp").generic_string();
      if (const auto listed = owners_.find(source); listed != owners_.end()) return listed->second;
    }
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      if (const auto here = byFolder_.find(folder.generic_string()); here != byFolder_.end()) return here->second;
    }
    return {};
  }

  // The targets whose headers `target`'s files may include: the ones it
  // links, and what those give their own users, and so on.
  std::set<std::size_t> reachableFrom(std::size_t target) const {
    std::set<std::size_t> reached;
    std::vector<std::size_t> next;
    for (const Linked& link : targets_[target].linked) {
      if (reached.insert(link.target).second) next.push_back(link.target);
    }
    while (!next.empty()) {
      const std::size_t at = next.back();
      next.pop_back();
      for (const Linked& link : targets_[at].linked) {
        if (link.forUsers && reached.insert(link.target).second) next.push_back(link.target);
      }
    }
    return reached;
  }

  std::optional<std::size_t> find(const std::string& name, const std::string& folder) const {
    for (const std::size_t index : named(name)) {
      if (targets_[index].folder == folder) return index;
    }
    return std::nullopt;
  }

  std::string nameOf(std::size_t target) const { return targets_[target].name + " (" + targets_[target].folder + ")"; }
  std::size_t size() const { return targets_.size(); }
  std::vector<std::size_t> linksOf(std::size_t target) const {
    std::vector<std::size_t> links;
    for (const Linked& link : targets_[target].linked) links.push_back(link.target);
    return links;
  }
  // The sources a target lists outside its own folder.
  const std::vector<std::string>& strays() const { return strays_; }

 private:
  struct Link {
    std::string name;
    bool forUsers = true;  // PUBLIC or INTERFACE: its users may include it too
  };
  struct Linked {
    std::size_t target = 0;
    bool forUsers = true;
  };
  struct Target {
    std::string name;
    std::string folder;  // of its CMakeLists.txt, from the source tree
    std::vector<Link> links;
    std::vector<Linked> linked;
  };

  // A name stands for one target on each platform that defines it.
  std::vector<std::size_t> named(const std::string& name) const {
    std::vector<std::size_t> targets;
    const auto alias = aliases_.find(name);
    for (const std::string& real : alias == aliases_.end() ? std::vector<std::string>{name} : alias->second) {
      if (const auto found = byName_.find(real); found != byName_.end()) {
        targets.insert(targets.end(), found->second.begin(), found->second.end());
      }
    }
    return targets;
  }

  void read(const fs::path& file) {
    const std::string folder = fs::relative(file.parent_path(), root_).generic_string();
    std::map<std::string, std::size_t> here;  // the targets of this file by name
    for (const CMakeCommand& command : cmakeCommands(textOf(file))) {
      const std::vector<std::string>& arguments = command.arguments;
      if (arguments.empty()) continue;
      const std::string& name = arguments[0];
      if (command.name == "add_library" && arguments.size() == 3 && arguments[1] == "ALIAS") {
        aliases_[name].push_back(arguments[2]);
      } else if (command.name == "add_library" || command.name == "add_executable") {
        here[name] = targets_.size();
        byName_[name].push_back(targets_.size());
        byFolder_[folder].insert(targets_.size());
        targets_.push_back({name, folder, {}, {}});
        addSources(targets_.size() - 1, folder, arguments);
      } else if (command.name == "target_sources" && here.count(name) != 0) {
        addSources(here[name], folder, arguments);
      } else if (command.name == "target_link_libraries" && here.count(name) != 0) {
        bool forUsers = true;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
          if (arguments[i] == "PUBLIC" || arguments[i] == "INTERFACE") {
            forUsers = true;
          } else if (arguments[i] == "PRIVATE") {
            forUsers = false;
          } else {
            targets_[here[name]].links.push_back({arguments[i], forUsers});
          }
        }
      }
    }
  }

  void addSources(std::size_t target, const std::string& folder, const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      std::string source = std::regex_replace(arguments[i], std::regex(R"(\$\{CMAKE_CURRENT_SOURCE_DIR\}/)"), "");
      const std::string extension = fs::path(source).extension().string();
      if (source.find('$') != std::string::npos || (extension != ".cpp" && extension != ".h")) continue;
      const std::string path = (fs::path(folder) / source).lexically_normal().generic_string();
      if (!startsWith(path, folder + "/")) strays_.push_back(targets_[target].name + " builds " + path);
      owners_[path].insert(target);
    }
  }

  fs::path root_;
  std::vector<Target> targets_;
  std::map<std::string, std::vector<std::size_t>> byName_;
  std::map<std::string, std::vector<std::string>> aliases_;
  std::map<std::string, std::set<std::size_t>> byFolder_;
  std::map<std::string, std::set<std::size_t>> owners_;
  std::vector<std::string> strays_;
};

const Build& theBuild() {
  static const Build build(VORQUILL_SOURCE_DIR);
  return build;
}

// The platform folders: every operating-system call of both programs lives
// in one of them, so a second platform is a new folder beside them.
const std::vector<std::string> kPlatformFolders = {"src/host/posix/", "src/host/windows/"};

bool inPlatformFolder(const std::string& file) {
  return std::any_of(kPlatformFolders.begin(), kPlatformFolders.end(),
                     [&](const std::string& folder) { return startsWith(file, folder); });
}

// Why `file` may not include `header` (both from the source tree), or ""
// when it may.
std::string includeProblem(const Build& build, const std::string& file, const std::string& header) {
  for (const std::string& platform : kPlatformFolders) {
    if (startsWith(header, platform) && !startsWith(file, platform)) {
      return "a header of " + platform + ", which only that platform's own files include";
    }
  }
  // The wire and the platforms know MIDI, not the K1: the simulated K1
  // (sim/) is the one below the programs that knows the K1's messages, and
  // link/ and host/ reach it only through sim/. No file of theirs needs a
  // K1 fact of its own.
  if ((startsWith(file, "src/link/") || startsWith(file, "src/host/")) && startsWith(header, "src/k1/")) {
    return "a K1 fact, which link/ and host/ do not include";
  }
  const std::set<std::size_t> from = build.ownersOf(file);
  const std::set<std::size_t> to = build.ownersOf(header);
  for (const std::size_t target : from) {
    if (to.count(target) != 0) return "";
    const std::set<std::size_t> reached = build.reachableFrom(target);
    if (std::any_of(to.begin(), to.end(), [&](std::size_t other) { return reached.count(other) != 0; })) return "";
  }
  std::string owners;
  for (const std::size_t target : to) owners += (owners.empty() ? "" : " or ") + build.nameOf(target);
  return "a header of " + (owners.empty() ? std::string("no target") : owners) +
         ", which its target does not link: from above its layer, or a link its CMakeLists.txt lacks";
}

struct Include {
  std::string file;  // from the source tree
  int line = 0;
  std::string header;  // from the source tree
};

bool isSource(const fs::path& path) { return path.extension() == ".h" || path.extension() == ".cpp"; }

// Every source file of src/, from the source tree.
std::vector<std::string> sourceFiles() {
  const fs::path root = VORQUILL_SOURCE_DIR;
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (entry.is_regular_file() && isSource(entry.path())) {
      files.push_back(fs::relative(entry.path(), root).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The includes of the project's own headers in src/: "k1/sysex.h" is
// src/k1/sysex.h, or else a header beside the file.
std::vector<Include> projectIncludes() {
  const fs::path root = VORQUILL_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> includes;
  for (const std::string& file : sourceFiles()) {
    std::ifstream in(root / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      for (const fs::path& header : {fs::path("src") / match[1].str(), fs::path(file).parent_path() / match[1].str()}) {
        if (fs::is_regular_file(root / header)) {
          includes.push_back({file, number, header.lexically_normal().generic_string()});
          break;
        }
      }
    }
  }
  return includes;
}

TEST(Layers, EveryFileIsInATargetOfItsFolder) {
  const Build& build = theBuild();
  const std::vector<std::string> files = sourceFiles();
  ASSERT_FALSE(files.empty()) << "the source tree was not found at " << VORQUILL_SOURCE_DIR;
  for (const std::string& file : files) EXPECT_FALSE(build.ownersOf(file).empty()) << file << " is in no target";
  // What is the same on every platform is built once, in its own folder,
  // not into each platform's target through ../.
  for (const std::string& stray : build.strays()) ADD_FAILURE() << stray << ", which is outside its folder";
}

TEST(Layers, EveryIncludeStaysInItsLayer) {
  const Build& build = theBuild();
  const std::vector<Include> includes = projectIncludes();
  ASSERT_FALSE(includes.empty()) << "the source tree was not found at " << VORQUILL_SOURCE_DIR;
  for (const Include& include : includes) {
    const std::string problem = includeProblem(build, include.file, include.header);
    EXPECT_EQ(problem, "") << include.file << ":" << include.line << " includes " << include.header;
  }
}

TEST(Layers, TheRulesCatchAnIncludeFromAbove) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  };
  const Case cases[] = {
      // Below the programs' wiring, nothing reaches it, nor a platform.
      {"src/k1/transfer.cpp", "src/flow/program.h", false},
      {"src/patch_library/library.cpp", "src/flow/program.h", false},
      {"src/console/console.cpp", "src/flow/program.h", false},
      {"src/common/errors.h", "src/flow/program.h", false},
      {"src/k1/transfer.cpp", "src/host/posix/steady_clock.h", false},
      {"src/patch_library/library.cpp", "src/host/posix/steady_clock.h", false},
      {"src/librarian/sheet/text_sheet.cpp", "src/host/posix/steady_clock.h", false},
      {"src/librarian/commands/send_command.cpp", "src/host/posix/posix_files.h", false},
      {"src/host/posix/midi/midi_device.cpp", "src/host/windows/win32_text.h", false},
      {"src/k1/sysex.cpp", "src/midi/midi_status.h", true},
      {"src/k1/sysex.cpp", "src/patch_library/library.h", false},
      // The wire below the K1 knows nothing of it; the K1's layer of it.
      {"src/midi/mpu401.cpp", "src/k1/sysex.h", false},
      {"src/link/mpu401_emulation.cpp", "src/k1/sysex.h", false},
      {"src/link/mpu401_emulation.cpp", "src/midi/mpu401.h", true},
      {"src/host/posix/midi/midi_device.cpp", "src/k1/sysex.h", false},
      {"src/host/midi_link.cpp", "src/sim/simulated_k1.h", true},
      // The renderers take what they show as arguments, not from the
      // librarian around them.
      {"src/librarian/sheet/json_sheet.cpp", "src/librarian/base/terminal_text.h", false},
      {"src/librarian/sheet/json_sheet.cpp", "src/console/cp437.h", false},
      {"src/librarian/sheet/json_sheet.cpp", "src/patch_library/library.h", false},
      {"src/librarian/sheet/json_sheet.cpp", "src/k1/patch_fields.h", true},
      // A library in memory touches no file; the history does, through the seams.
      {"src/librarian/content/library_build.cpp", "src/host/durable_files.h", false},
      {"src/librarian/import/sysex_input.cpp", "src/host/durable_files.h", false},
      {"src/librarian/history/history_store.cpp", "src/host/durable_files.h", true},
      {"src/librarian/base/terminal_text.cpp", "src/librarian/commands/run_tool.h", false},
  };
  const Build& build = theBuild();
  for (const Case& c : cases) {
    EXPECT_EQ(includeProblem(build, c.file, c.header).empty(), c.allowed) << c.file << " including " << c.header;
  }
}

TEST(Layers, NoIncludeFormsACircle) {
  std::map<std::string, std::vector<std::string>> graph;
  for (const Include& include : projectIncludes()) graph[include.file].push_back(include.header);
  // A walk in depth: a file met again while it is still on the path closes a circle.
  enum class Mark { unseen, onPath, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    marks[file] = Mark::onPath;
    path.push_back(file);
    for (const std::string& header : graph[file]) {
      if (marks[header] == Mark::onPath) {
        std::string circle;
        for (auto at = std::find(path.begin(), path.end(), header); at != path.end(); ++at) circle += *at + " -> ";
        ADD_FAILURE() << "includes in a circle: " << circle << header;
      } else if (marks[header] == Mark::unseen) {
        visit(header);
      }
    }
    path.pop_back();
    marks[file] = Mark::done;
  };
  for (const auto& [file, headers] : graph) {
    if (marks[file] == Mark::unseen) visit(file);
  }
}

TEST(Layers, TheLinksPointOneWay) {
  const Build& build = theBuild();
  ASSERT_TRUE(build.find("vorquill_k1", "src/k1").has_value()) << "src/k1/CMakeLists.txt was not read";
  for (std::size_t target = 0; target < build.size(); ++target) {
    // Every link, not only what is given to users: private links in a
    // circle are one too.
    std::set<std::size_t> reached;
    std::vector<std::size_t> next = {target};
    while (!next.empty()) {
      const std::size_t at = next.back();
      next.pop_back();
      for (const std::size_t other : build.linksOf(at)) {
        if (reached.insert(other).second) next.push_back(other);
      }
    }
    EXPECT_EQ(reached.count(target), 0u) << build.nameOf(target) << " links itself through the targets it links";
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

TEST(Layers, OperatingSystemHeadersOnlyInThePlatformFolders) {
  const fs::path root = VORQUILL_SOURCE_DIR;
  const std::regex include(R"re(^\s*#\s*include\s*<([^>]+)>)re");
  for (const std::string& file : sourceFiles()) {
    if (inPlatformFolder(file)) continue;
    std::ifstream in(root / file);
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
