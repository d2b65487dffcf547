// The README's first hour as a newcomer types it: every command of its
// console blocks, in order, in a folder of its own, with the programs just
// built first on the PATH; each prints what the README shows under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

// A "$ " line of a console block, and the lines under it.
struct Step {
  std::string command;
  std::vector<std::string> shown;
};

std::vector<Step> stepsOf(const std::string& section) {
  std::ifstream in(VORQUILL_SOURCE_DIR "/README.md");
  std::vector<Step> steps;
  bool inSection = false;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inSection = line == "## " + section;
    if (!inSection) continue;
    if (line.rfind("```", 0) == 0) {
      inBlock = line == "```console";
      continue;
    }
    if (!inBlock) continue;
    if (line.rfind("$ ", 0) == 0) {
      steps.push_back({line.substr(2), {}});
    } else if (!steps.empty()) {
      steps.back().shown.push_back(line);
    }
  }
  return steps;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string rightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The command's first word, and whether it is the text-mode program.
bool isTheProgram(const std::string& command) {
  return (command == "vorquill" || command.rfind("vorquill ", 0) == 0) &&
         command.find("--list-midi") == std::string::npos;
}

// A progress line, which a terminal redraws in place and wipes at the end,
// but a pipe keeps.
bool isProgress(const std::string& line) {
  static const std::regex progress(R"(^vorquill-library: [a-z]+: [0-9]+/[0-9]+ [a-z]+(, .* left)?$)");
  return std::regex_match(line, progress);
}

TEST(ReadmeEndToEnd, TheFirstHourRunsAsWritten) {
  const std::vector<Step> steps = stepsOf("The first hour with a K1");
  ASSERT_GE(steps.size(), 8u) << "the README's first hour has its console blocks";
  TempDir home;
  const std::string programs = fs::path(kProgram).parent_path().string();
  std::map<std::string, std::string> exported;
  fs::path folder = home.path();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    std::smatch match;
    if (std::regex_match(step.command, match, std::regex(R"(export ([A-Z_]+)=(\S+)\s*(#.*)?)"))) {
      exported[match[1]] = match[2];
      continue;
    }
    if (std::regex_match(step.command, match, std::regex(R"(cd (\S+))"))) {
      folder = (folder / match[1].str()).lexically_normal();
      ASSERT_TRUE(fs::is_directory(folder)) << folder;
      continue;
    }
    std::string environment = "env -u VORQUILL_MIDI HOME=" + shellQuote(home.path().string()) +
                              " PATH=" + shellQuote(programs) + ":\"$PATH\"";
    for (const auto& [name, value] : exported) environment += " " + name + "=" + shellQuote(value);
    if (isTheProgram(step.command)) {
      // In a terminal of its own: the screen shows the lines under the command, and Esc ends it.
      const std::string status = (home.path() / "status.txt").string();
      TmuxSession session("sh -c " + shellQuote(environment + " " + step.command + "; echo $? > " + shellQuote(status) +
                                                "; exec sleep 600"),
                          folder.string());
      ASSERT_FALSE(step.shown.empty());
      ASSERT_TRUE(session.waitForText(static_cast<int>(step.shown.size()), rightTrimmed(step.shown.back())))
          << session.dump();
      for (std::size_t row = 0; row < step.shown.size(); ++row) {
        EXPECT_EQ(rightTrimmed(session.row(static_cast<int>(row) + 1)), rightTrimmed(step.shown[row]))
            << session.dump();
      }
      session.sendKeys("Escape");
      ASSERT_TRUE(session.waitFor([&] { return !home.read("status.txt").empty(); })) << session.dump();
      EXPECT_EQ(home.read("status.txt"), "0\n") << session.dump();
      fs::remove(status);
      continue;
    }
    const std::string said = shellOutput("cd " + shellQuote(folder.string()) + " && " + environment + " bash -c " +
                                         shellQuote(step.command) + " 2>&1 < /dev/null; echo \"status $?\"");
    std::vector<std::string> lines = linesOf(said);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "status 0") << said;
    lines.pop_back();
    if (step.command == "vorquill --list-midi") {
      // What it lists is this machine's.
      ASSERT_FALSE(lines.empty());
      EXPECT_TRUE(lines[0] == "MIDI devices found:" || lines[0].rfind("No MIDI devices found", 0) == 0) << said;
      continue;
    }
    std::vector<std::string> printed;
    for (const std::string& line : lines) {
      if (!isProgress(line)) printed.push_back(line);
    }
    EXPECT_EQ(printed, step.shown) << said;
  }
}

}  // namespace
}  // namespace vorquill
