// The manual pages as man shows them, and in step with each program's --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/install_support.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

const std::string kVorquill = VORQUILL_BINARY;
const std::string kLibraryTool = VORQUILL_LIBRARY_TOOL;
const std::string kVorquillPage = VORQUILL_MANUAL_DIR "/vorquill.1";
const std::string kLibraryToolPage = VORQUILL_MANUAL_DIR "/vorquill-library.1";

// What the library tool's page documents ahead of the tool: the commands
// and options that other branches bring. Each entry fails its test once the
// tool has it, so that these lists empty as those land.

using Lines = std::vector<std::string>;

Lines linesOf(const std::string& file) {
  std::ifstream in(file);
  Lines lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines from `start` (a line that matches) up to the next line that
// begins with one of `ends`.
Lines partOf(const Lines& lines, const std::string& start, const std::vector<std::string>& ends) {
  Lines part;
  bool inside = false;
  for (const std::string& line : lines) {
    if (inside) {
      for (const std::string& end : ends) {
        if (line.rfind(end, 0) == 0) return part;
      }
      part.push_back(line);
    } else if (line == start) {
      inside = true;
    }
  }
  return part;
}

Lines sectionOf(const Lines& page, const std::string& name) { return partOf(page, ".SH " + name, {".SH "}); }

// Roff's escapes for a minus, fonts and small spaces, written out plainly.
std::string unescaped(const std::string& text) {
  std::string plain = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  plain = std::regex_replace(plain, std::regex(R"(\\[&|])"), "");
  plain = std::regex_replace(plain, std::regex(R"(\\\(..)"), " ");
  plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
  return std::regex_replace(plain, std::regex(R"(\\ )"), " ");
}

// The text a line shows: the arguments of a font macro, which the
// alternating ones (.BI, .IR, ...) join without spaces.
std::string tagText(const std::string& line) {
  if (line.empty() || line[0] != '.') return unescaped(line);
  std::istringstream words(line);
  std::string macro;
  words >> macro;
  std::vector<std::string> arguments;
  std::string word;
  while (words >> std::ws && words.peek() != EOF) {
    if (words.peek() == '"') {
      words.get();
      std::getline(words, word, '"');
    } else {
      words >> word;
    }
    arguments.push_back(word);
  }
  const std::string separator = macro.size() == 3 ? "" : " ";  // .BI against .B
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) text += (i == 0 ? "" : separator) + arguments[i];
  return unescaped(text);
}

// The options named in a text: --long ones and single-letter -x ones, but
// not --help, -h, --quiet and -q, which every command takes (OPTIONS says
// so once).
std::set<std::string> optionsIn(const std::string& text) {
  static const std::regex option(R"((^|[\s\[|(,"])(--[a-z][a-z0-9-]*|-[A-Za-z](?![A-Za-z0-9-])))");
  std::set<std::string> options;
  for (auto match = std::sregex_iterator(text.begin(), text.end(), option); match != std::sregex_iterator(); ++match) {
    const std::string name = (*match)[2];
    if (name != "--help" && name != "-h" && name != "--quiet" && name != "-q") options.insert(name);
  }
  return options;
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += unescaped(line) + "\n";
  return text;
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::set<std::string> missingFrom(const std::set<std::string>& these, const std::set<std::string>& those) {
  std::set<std::string> missing;
  for (const std::string& name : these) {
    if (!those.count(name)) missing.insert(name);
  }
  return missing;
}

// The .SS names under COMMANDS.
std::vector<std::string> commandsOnThePage() {
  std::vector<std::string> commands;
  for (const std::string& line : sectionOf(linesOf(kLibraryToolPage), "COMMANDS")) {
    if (line.rfind(".SS ", 0) == 0) commands.push_back(line.substr(4));
  }
  return commands;
}

TEST(ManualPages, ManShowsThemWithoutWarnings) {
  if (!hasProgram("man")) GTEST_SKIP() << "no man here (make test installs man-db)";
  const std::vector<std::string> sections = {"NAME",  "SYNOPSIS",    "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                             "FILES", "EXIT STATUS", "EXAMPLES",    "THE K1",  "COPYRIGHT"};
  for (const std::string& page : {kVorquillPage, kLibraryToolPage}) {
    const CommandResult shown =
        runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + quotedForShell(page));
    EXPECT_EQ(shown.status, 0) << page;
    EXPECT_EQ(shown.err, "") << page;
    const std::string name = page.substr(page.rfind('/') + 1);
    // A control byte typed into the source (a form feed for "\\f") passes
    // groff's warnings, and the word around it reads wrong ("CODER").
    std::ifstream source(page, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const auto control = std::find_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
    });
    EXPECT_EQ(control, text.end()) << name << " holds a control byte at offset " << (control - text.begin());
    EXPECT_NE(shown.out.find("Vorquill " VORQUILL_VERSION), std::string::npos) << name << " names its version";
    for (const std::string& section : sections) {
      EXPECT_NE(shown.out.find("\n" + section + "\n"), std::string::npos) << name << " has no " << section;
    }
  }
}

TEST(ManualPages, SectionsComeInTheOrderOfManPages7) {
  // Its headings, in its order; a page's own headings (MIDI DEVICES, THE
  // K1, ...) may stand between them.
  const std::vector<std::string> order = {"NAME",        "SYNOPSIS",  "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                          "ENVIRONMENT", "FILES",     "NOTES",       "BUGS",    "EXAMPLES",
                                          "AUTHORS",     "COPYRIGHT", "SEE ALSO"};
  for (const std::string& page : {kVorquillPage, kLibraryToolPage}) {
    std::vector<std::string> headings;
    for (const std::string& line : linesOf(page)) {
      if (line.rfind(".SH ", 0) != 0) continue;
      std::string heading = line.substr(4);
      if (heading.size() > 1 && heading.front() == '"') heading = heading.substr(1, heading.size() - 2);
      if (std::find(order.begin(), order.end(), heading) != order.end()) headings.push_back(heading);
    }
    std::vector<std::string> sorted = headings;
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
    });
    EXPECT_EQ(headings, sorted) << page;
  }
}

TEST(ManualPages, CopyrightNamesTheHolderAndTheLicence) {
  if (!hasProgram("man")) GTEST_SKIP() << "no man here (make test installs man-db)";
  for (const std::string& page : {kVorquillPage, kLibraryToolPage}) {
    const CommandResult shown = runCommand("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l " + quotedForShell(page));
    const std::size_t at = shown.out.find("\nCOPYRIGHT\n");
    ASSERT_NE(at, std::string::npos) << page;
    const std::string section =
        std::regex_replace(shown.out.substr(at, shown.out.find("\nSEE ALSO\n") - at), std::regex(R"(\s+)"), " ");
    EXPECT_NE(section.find("Copyright \u00a9 2026 Vorquill developers."), std::string::npos) << section;
    EXPECT_NE(section.find("MIT licence"), std::string::npos) << section;
  }
}

TEST(ManualPages, VorquillListsTheOptionsAndDevicesOfItsHelp) {
  const CommandResult help = runCommand(quotedForShell(kVorquill) + " --help");
  ASSERT_EQ(help.status, 0);
  const Lines page = linesOf(kVorquillPage);
  const std::set<std::string> onPage = optionsIn(joined(sectionOf(page, "OPTIONS")));
  const std::set<std::string> inHelp = optionsIn(help.out);
  for (const auto& option : missingFrom(onPage, inHelp)) ADD_FAILURE() << "vorquill: " << option << " is not in --help";
  for (const auto& option : missingFrom(inHelp, onPage))
    ADD_FAILURE() << "vorquill: " << option << " is not in OPTIONS";
  EXPECT_FALSE(onPage.empty());

  // The first word of each line under "DEVICE is one of:", and of each tag
  // of MIDI DEVICES.
  std::set<std::string> helpDevices;
  std::istringstream lines(help.out.substr(help.out.find("DEVICE is one of:\n")));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
    if (line[2] != ' ') helpDevices.insert(line.substr(2, line.find(' ', 2) - 2));  // not a description's next line
  }
  std::set<std::string> pageDevices;
  const Lines devices = sectionOf(page, "MIDI DEVICES");
  for (std::size_t i = 0; i + 1 < devices.size(); ++i) {
    if (devices[i] == ".TP") pageDevices.insert(tagText(devices[i + 1]));
  }
  EXPECT_EQ(listed(pageDevices), listed(helpDevices));
  EXPECT_TRUE(helpDevices.count("sim:silent"));
}

TEST(ManualPages, LibraryToolListsTheCommandsOfItsHelp) {
  const CommandResult overview = runCommand(quotedForShell(kLibraryTool) + " --help");
  ASSERT_EQ(overview.status, 0);
  std::set<std::string> inHelp;
  const std::regex command(R"(^  ([a-z]+)( |$))");
  std::istringstream lines(overview.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, command)) inHelp.insert(match[1]);
  }
  const std::vector<std::string> pageCommands = commandsOnThePage();
  const std::set<std::string> onPage(pageCommands.begin(), pageCommands.end());
  for (const auto& name : missingFrom(onPage, inHelp)) {
    ADD_FAILURE() << "vorquill-library: " << name << " is not in --help";
  }
  for (const auto& name : missingFrom(inHelp, onPage)) {
    ADD_FAILURE() << "vorquill-library: " << name << " is in --help but not under COMMANDS";
  }

  // --help and --version of the tool itself.
  const std::string usage = overview.out.substr(0, overview.out.find("\n\n"));
  EXPECT_EQ(listed(optionsIn(joined(sectionOf(linesOf(kLibraryToolPage), "OPTIONS")))), listed(optionsIn(usage)));
}

TEST(ManualPages, FindsTimeIsSaidOnceAndTheSameWayInHelpPageAndReadme) {
  const CommandResult help = runCommand(quotedForShell(kLibraryTool) + " find --help");
  ASSERT_EQ(help.status, 0);
  const auto flat = [](const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); };
  // The sentences that say how long something takes.
  const auto timings = [](const std::string& text) {
    std::vector<std::string> found;
    const std::regex sentence(R"([^.;]*\b(takes?|lasts?)\b[^.;]*\bseconds?\b[^.;]*[.;])");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), sentence); match != std::sregex_iterator();
         ++match) {
      found.push_back(std::regex_replace(match->str(), std::regex(R"(^\s+)"), ""));
    }
    return found;
  };
  const std::vector<std::string> inHelp = timings(flat(help.out));
  ASSERT_EQ(inHelp.size(), 1u) << help.out;
  EXPECT_EQ(inHelp.front(), "It takes about a third of a second.");

  const std::string page = flat(joined(partOf(linesOf(kLibraryToolPage), ".SS find", {".SS ", ".SH "})));
  EXPECT_EQ(timings(page), inHelp) << page;

  std::string row;
  for (const std::string& line : linesOf(VORQUILL_SOURCE_DIR "/README.md")) {
    if (line.rfind("| `find` |", 0) == 0) row = line;
  }
  EXPECT_EQ(timings(row), inHelp) << row;
}

class LibraryCommand : public ::testing::TestWithParam<std::string> {
 protected:
  // The options the command's section of the page names.
  std::set<std::string> onPage() const {
    return optionsIn(joined(partOf(linesOf(kLibraryToolPage), ".SS " + GetParam(), {".SS ", ".SH "})));
  }
  // A failure for each option that one side names and the other does not.
  void expectTheSame(const std::set<std::string>& page, const std::set<std::string>& other,
                     const std::string& where) const {
    for (const auto& option : missingFrom(page, other)) {
      ADD_FAILURE() << GetParam() << ": " << option << " is on the page but not in " << where;
    }
    for (const auto& option : missingFrom(other, page)) {
      ADD_FAILURE() << GetParam() << ": " << option << " is in " << where << " but not on the page";
    }
  }
};

TEST_P(LibraryCommand, PageListsTheOptionsOfItsHelp) {
  const std::string& command = GetParam();
  const CommandResult help = runCommand(quotedForShell(kLibraryTool) + " " + command + " --help");
  ASSERT_EQ(help.status, 0) << "vorquill-library " << command << " --help: " << help.err;
  expectTheSame(onPage(), optionsIn(help.out), "--help");
}

// The page's options of a command are those of its entry in the command
// table, as the program tells them to the completion.
TEST_P(LibraryCommand, PageListsTheOptionsOfItsTableEntry) {
  const std::string& command = GetParam();
  const CommandResult listed = runCommand(quotedForShell(kLibraryTool) + " " + command + " --list-options");
  ASSERT_EQ(listed.status, 0) << "vorquill-library " << command << " --list-options: " << listed.err;
  std::set<std::string> inTable;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name != "--help" && name != "-h" && name != "--quiet" && name != "-q") inTable.insert(name);
  }
  EXPECT_FALSE(inTable.empty() && command != "check") << command;
  expectTheSame(onPage(), inTable, "the command table");
}

INSTANTIATE_TEST_SUITE_P(ManualPage, LibraryCommand, ::testing::ValuesIn(commandsOnThePage()),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace vorquill
