// The command table as the one source of the command line: what --help,
// the usage lines and the completion's answers are made of.
#include "librarian/commands/command_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

// The long options the table gives a command, with their dashes, as a help text writes them. The
// help option is left out because the help texts do not name it, though optionList does.
std::set<std::string> longOptionsOf(const tool::Command& command) {
  std::set<std::string> names;
  for (const tool::Option& option : tool::optionsOf(command)) {
    // A std::string on one side makes this compare characters, even where the name is a plain char
    // pointer.
    if (option.name != std::string("help")) names.insert("--" + std::string(option.name));
  }
  return names;
}

// Fills the entry's place for a function; the tests here only make texts of kFake and never run
// it.
int noRun(tool::Invocation&) { return 0; }

// An entry as a new command's would be written: an option with a letter,
// one too long for the help's column, a flag, a K1 that it writes into.
const tool::Command kFake = {"frob",
                             noRun,
                             "frobnicate a library",
                             {"N ...", "name a patch N"},
                             {{"output", 'o', "DIR", "where it goes\n(made if missing)\n"},
                              {"shade", 0, "light|medium|dark", "how dark\n"},
                              {"loud", 0, nullptr, "louder\n"}},
                             {tool::Folder::update, tool::K1Use::writes},
                             "Frobnicates patches N of the library.\n",
                             "Exit status: 0 done.\n"};

// kFake lists three options of its own. Those expected from --pace on are not in the entry, so
// they have to be added to it when the text is made.
TEST(CommandTable, HelpIsMadeOfTheEntry) {
  // The cut is at two spaces and --midi, which only the options line has: the usage line puts a
  // bracket before it. Help starts at column 26: "  -o, --output DIR" is 18 characters and gets 8
  // spaces, while "  --shade light|medium|dark" is 27 and so has its help on the next line.
  EXPECT_EQ(tool::helpText(kFake).substr(0, tool::helpText(kFake).find("  --midi DEVICE")),
            "Usage: vorquill-library frob N ... [-o DIR] [--shade light|medium|dark]\n"
            "                            [--loud] [--pace MS] [--no-verify] [--no-history]\n"
            "                            [--midi DEVICE] [--channel C]\n"
            "\n"
            "Frobnicates patches N of the library.\n"
            "\n"
            "Options:\n"
            "  -o, --output DIR        where it goes\n"
            "                          (made if missing)\n"
            "  --shade light|medium|dark\n"
            "                          how dark\n"
            "  --loud                  louder\n"
            "  --pace MS               send each message in pieces of 16 bytes, at least MS\n"
            "                          milliseconds apart, for an interface that loses bytes\n"
            "                          of long messages (default 0: at the wire's rate)\n"
            "  --no-verify             do not read back what was written\n"
            "  --no-history            write without reading and keeping what was there\n");
  const std::string help = tool::helpText(kFake);
  // Every option's help at one column; a help too wide for it is wrapped anew.
  EXPECT_NE(help.find("  --channel C             the K1's MIDI channel, 1 to 16; without it the K1 is\n"
                      "                          found first, as find does\n"
                      "  -q, --quiet             only errors, and what the command prints as its\n"
                      "                          result\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\nDEVICE is one of:\n"), std::string::npos) << help;
  // The exit text is 20 characters, 22 with the newlines around it, so this also says that nothing
  // follows it.
  EXPECT_EQ(help.substr(help.size() - 22), "\nExit status: 0 done.\n");
}

// The column where the help of an options line begins, or npos for an
// option whose help is on the lines below.
std::size_t helpColumnOfLine(const std::string& line) {
  // The line must hold something other than spaces: on an empty one this is npos, and compare
  // would throw std::out_of_range. The caller's block ends before its first blank line.
  const std::size_t text = line.find_first_not_of(' ');
  // A line that does not begin with a dash goes on with the help from above, so its start is the
  // column itself.
  if (line.compare(text, 1, "-") != 0) return text;
  // Two spaces in a row end the option and its value: in the line of "  -q, --quiet" the gap is
  // found at 13 and the help after it at 26.
  const std::size_t gap = line.find("  ", text);
  return gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
}

TEST(CommandTable, EachCommandsOptionsHaveTheirHelpAtOneColumn) {
  for (const tool::Command& command : tool::commandTable()) {
    const std::string help = tool::helpText(command);
    // 10 is the length of the heading with both its newlines, so the block starts at the first
    // option and runs to the next blank line.
    const std::size_t start = help.find("\nOptions:\n") + 10;
    std::istringstream options(help.substr(start, help.find("\n\n", start) - start));
    std::set<std::size_t> columns;
    for (std::string line; std::getline(options, line);) {
      EXPECT_LE(line.size(), 79u) << command.name << ": " << line;
      if (helpColumnOfLine(line) != std::string::npos) columns.insert(helpColumnOfLine(line));
    }
    // One element means that all help of this command starts at one column, whichever that is. A
    // block with no help at all gives 0 and fails too.
    EXPECT_EQ(columns.size(), 1u) << command.name << ":\n" << help;
  }
  // The loop takes any column as long as it is the same, so one real command is held to column 26
  // here.
  const tool::Command* sort = tool::commandNamed("sort");
  ASSERT_NE(sort, nullptr);
  EXPECT_NE(tool::helpText(*sort).find("\n  -q, --quiet             only errors"), std::string::npos);
}

// Each form has its own line, the long one before its letter, both with the value they take. The
// list holds more than the usage line does, such as --midi-in, --quiet and --help.
TEST(CommandTable, TheCompletionsListsAreMadeOfTheEntry) {
  EXPECT_EQ(tool::optionList(kFake),
            "--output DIR\n-o DIR\n--shade light|medium|dark\n--loud\n--pace MS\n--no-verify\n--no-history\n"
            "--midi DEVICE\n--midi-in IN\n--midi-out OUT\n--channel C\n--quiet\n-q\n--help\n-h\n");
  const tool::Command* check = tool::commandNamed("check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(tool::optionList(*check), "--quiet\n-q\n--help\n-h\n");
}

TEST(CommandTable, TheProgramTellsTheCompletionItsCommandsAndOptions) {
  const ToolOutcome commands = runLibraryTool({"--list-commands"});
  EXPECT_EQ(commands.status, 0);
  // The whole text is compared, in order, so a command added to the table has to be added here at
  // the same place.
  EXPECT_EQ(commands.out,
            "build\ncheck\nlist\nshow\ndiff\nexport\nsample\nrename\nset\nmove\nswap\nremove\nadd\nmerge\nsort\n"
            "section\ndupes\nfind\nbackup\nsend\nrestore\ncompare\ndoctor\nundo\naudition\nhistory\n");
  const ToolOutcome list = runLibraryTool({"list", "--list-options"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "--format text|csv|json\n--quiet\n-q\n--help\n-h\n");
  EXPECT_EQ(runLibraryTool({"dupes", "--list-options"}).out, "--near K\n--library DIR\n--quiet\n-q\n--help\n-h\n");
  const ToolOutcome backup = runLibraryTool({"backup", "--list-options"});
  EXPECT_EQ(backup.out,
            "--output DIR\n-o DIR\n--card\n--force\n--midi DEVICE\n--midi-in IN\n--midi-out OUT\n--channel C\n"
            "--quiet\n-q\n--help\n-h\n");
  // Hidden, and whole words only: --list still stands for --list-midi.
  EXPECT_EQ(runLibraryTool({"--help"}).out.find("--list-commands"), std::string::npos);
  // If --list-commands could be abbreviated, --list would fit two flags and could not stand for
  // one of them.
  EXPECT_EQ(runLibraryTool({"--list"}).out, runLibraryTool({"--list-midi"}).out);
  // For an unknown command nothing goes to standard output, so a completion reading it gets no
  // words to offer.
  const ToolOutcome unknown = runLibraryTool({"frob", "--list-options"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
}

// The operands are too few or too many for the command in each case. find and sort call the extra
// word an unknown argument, where the others say what to name.
TEST(CommandTable, TheDispatcherCountsTheOperandsByTheSynopsis) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"list", "a", "b"}, "vorquill-library: list: name one library folder at most\n"},
      {{"diff", "1"}, "vorquill-library: diff: name two records to compare, SPEC SPEC\n"},
      {{"diff", "1", "2", "3"}, "vorquill-library: diff: name two records to compare, SPEC SPEC\n"},
      {{"restore"}, "vorquill-library: restore: name at least one SysEx file\n"},
      {{"find", "x"}, "vorquill-library: find: unknown argument 'x'\n"},
      {{"send", "1", "2", "--to", "IA1"}, "vorquill-library: send: name the patches, FIRST or FIRST-LAST\n"},
      {{"rename", "1"}, "vorquill-library: rename: name a patch number N and its new NAME\n"},
      {{"section", "1-2"}, "vorquill-library: section: name the patches, FIRST or FIRST-LAST, and the section TEXT\n"},
      {{"sort", "x", "--by", "name"}, "vorquill-library: sort: unknown argument 'x'\n"},
  };
  for (const auto& c : cases) {
    const ToolOutcome outcome = runLibraryTool(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments.front();
    // Only the first line counts, with its newline. Without a newline npos + 1 wraps to 0, an
    // empty string is compared, and the case fails.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.says) << c.arguments.front();
  }
}

TEST(CommandTable, EachHelpDescribesTheOptionsItsCommandTakes) {
  // A name counts at the start of the text or after white space, a bracket, a bar, a parenthesis
  // or a comma. One right after a quotation mark does not, and the inner dash of --no-verify
  // starts no new name.
  const std::regex option(R"((^|[\s\[|(,])(--[a-z][a-z0-9-]*))");
  for (const tool::Command& command : tool::commandTable()) {
    const std::string help = tool::helpText(command);
    std::set<std::string> named;
    // The iterators refer to both help and option, so these must outlive the loop.
    for (auto found = std::sregex_iterator(help.begin(), help.end(), option); found != std::sregex_iterator();
         ++found) {
      // The second group is the name without the character before it.
      named.insert((*found)[2]);
    }
    // Equal sets test both directions: an option left out of the help fails, and so does one that
    // the help names but the command does not take.
    EXPECT_EQ(named, longOptionsOf(command)) << command.name;
    for (const tool::Option& spec : tool::optionsOf(command)) {
      // A letter of 0 means that the option has no short form.
      if (spec.letter == 0 || spec.name == std::string("help")) continue;
      const std::string both = std::string("-") + spec.letter + ", --" + spec.name;
      EXPECT_NE(help.find(both), std::string::npos) << command.name << ": " << both;
    }
  }
}

TEST(CommandTable, OverviewAndUsageLinesFitTheirWidth) {
  std::string texts = tool::overviewText();
  for (const tool::Command& command : tool::commandTable()) texts += tool::usageText(command);
  std::istringstream lines(texts);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), tool::kHelpWidth) << line;
  // A part is never split: build's synopsis wraps between two of them.
  const tool::Command* build = tool::commandNamed("build");
  ASSERT_NE(build, nullptr);
  // The first line is 78 characters long; with " [--accept-bad-checksums]" it would be 103, so
  // that part moves down whole.
  EXPECT_EQ(tool::usageText(*build),
            "Usage: vorquill-library build [-o DIR] [--force] [--section-by file|bank|none]\n"
            "                             [--accept-bad-checksums] [--skip-duplicates]\n"
            "                             FILE ...\n");
}

}  // namespace
}  // namespace vorquill
