// The command table against what is written apart from it: the bash
// completion's commands, options and option values, and each command's
// --help.
#include "librarian/commands/command_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorquill {
namespace {

using Words = std::vector<std::string>;

Words wordsOf(const std::string& text) {
  std::istringstream in(text);
  Words words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::set<std::string> longOptionsOf(const tool::Command& command) {
  std::set<std::string> names;
  for (const OptionSpec& option : tool::optionsOf(command)) {
    if (option.longName != "help") names.insert("--" + option.longName);
  }
  return names;
}

// The completion script, and in it the command list and the options of
// each command (`name) options="..."`, with $midi as it stands for).
struct Completion {
  Words commands;
  std::map<std::string, std::set<std::string>> options;
  Words everyCommands;  // offered after each command's own
};

std::string completionScript() {
  std::ifstream in(VORQUILL_SOURCE_DIR "/completion/vorquill.bash");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Completion readCompletion() {
  const std::string script = completionScript();
  Completion completion;
  std::smatch match;
  if (std::regex_search(script, match, std::regex(R"re(local commands="([^"]*)")re"))) {
    completion.commands = wordsOf(match[1]);
  }
  if (std::regex_search(script, match, std::regex(R"re(compgen -W "\$options ([^"]*)")re"))) {
    completion.everyCommands = wordsOf(match[1]);
  }
  std::string midi;
  if (std::regex_search(script, match, std::regex(R"re(midi="([^"]*)")re"))) midi = match[1];
  const std::regex option(R"re(\n\s*([a-z]+)\) options="([^"]*)")re");
  for (auto found = std::sregex_iterator(script.begin(), script.end(), option); found != std::sregex_iterator();
       ++found) {
    const std::string words = std::regex_replace((*found)[2].str(), std::regex(R"(\$midi)"), midi);
    const Words list = wordsOf(words);
    completion.options[(*found)[1]] = std::set<std::string>(list.begin(), list.end());
  }
  return completion;
}

TEST(CommandTable, TheCompletionOffersItsCommandsAndTheirOptions) {
  const Completion completion = readCompletion();
  Words names;
  for (const tool::Command& command : tool::commandTable()) names.push_back(command.name);
  names.push_back("help");
  EXPECT_EQ(completion.commands, names);
  for (const tool::Command& command : tool::commandTable()) {
    ASSERT_TRUE(completion.options.count(command.name)) << command.name << " has no options line in the completion";
    std::set<std::string> offered = completion.options.at(command.name);
    offered.insert(completion.everyCommands.begin(), completion.everyCommands.end());
    std::set<std::string> taken = longOptionsOf(command);
    taken.insert("--help");
    EXPECT_EQ(offered, taken) << command.name;
  }
  EXPECT_EQ(completion.options.size(), tool::commandTable().size()) << "a command the table does not have";
}

TEST(CommandTable, TheCompletionOffersTheValuesTheSynopsesName) {
  // A synopsis part "[--format text|csv|json]" names every value its option takes.
  using Values = std::map<std::string, std::set<std::string>>;
  Values named;
  const std::regex choice(R"(^\[?(--[a-z-]+) ([a-z]+(\|[a-z]+)+)\]?$)");
  for (const tool::Command& command : tool::commandTable()) {
    for (const tool::SynopsisPart& part : command.synopsis) {
      std::smatch match;
      const std::string text = part.text;
      if (!std::regex_match(text, match, choice)) continue;
      const Words values = wordsOf(std::regex_replace(match[2].str(), std::regex(R"(\|)"), " "));
      named[match[1]].insert(values.begin(), values.end());
    }
  }
  // The completion's word lists for option values: each `--name)` arm, up
  // to its `;;`, and every compgen -W "..." of plain words in it (not
  // {1..16}, not a function's output), whichever command it is for.
  Values offered;
  const std::string script = completionScript();
  const std::regex arm(R"re(\n\s*(--[a-z-]+)\)\s*\n((?:(?!;;)[\s\S])*);;)re");
  const std::regex words(R"re(COMPREPLY=\(\$\(compgen -W "([a-z ]*)")re");
  for (auto found = std::sregex_iterator(script.begin(), script.end(), arm); found != std::sregex_iterator(); ++found) {
    const std::string body = (*found)[2];
    for (auto list = std::sregex_iterator(body.begin(), body.end(), words); list != std::sregex_iterator(); ++list) {
      const Words values = wordsOf((*list)[1]);
      offered[(*found)[1]].insert(values.begin(), values.end());
    }
  }
  EXPECT_EQ(offered, named);
  EXPECT_EQ(named.count("--format"), 1u) << "list's synopsis names its formats";
}

TEST(CommandTable, EachHelpDescribesTheOptionsItsCommandTakes) {
  const std::regex option(R"((^|[\s\[|(,])(--[a-z][a-z0-9-]*))");
  for (const tool::Command& command : tool::commandTable()) {
    const std::string help = tool::helpText(command);
    std::set<std::string> named;
    for (auto found = std::sregex_iterator(help.begin(), help.end(), option); found != std::sregex_iterator();
         ++found) {
      named.insert((*found)[2]);
    }
    EXPECT_EQ(named, longOptionsOf(command)) << command.name;
    for (const OptionSpec& spec : tool::optionsOf(command)) {
      if (spec.shortName == 0 || spec.longName == "help") continue;
      const std::string both = std::string("-") + spec.shortName + ", --" + spec.longName;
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
  EXPECT_EQ(tool::usageText(*build),
            "Usage: vorquill-library build [-o DIR] [--force] [--section-by file|bank|none]\n"
            "                             [--accept-bad-checksums] [--skip-duplicates]\n"
            "                             FILE ...\n");
}

}  // namespace
}  // namespace vorquill
