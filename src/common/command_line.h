#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorquill {

// One option a command takes.
struct OptionSpec {
  std::string longName;  // without the leading "--"
  char shortName = 0;    // 0: none
  bool takesValue = false;
};

struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;  // long name and value ("" for a flag), in order
  std::vector<std::string> operands;

  bool has(const std::string& longName) const;
  // The last value given, or nothing.
  std::optional<std::string> value(const std::string& longName) const;
};

// A command line that does not fit the options; `option()` is the option as
// typed ("-x", "--bogus", "--out").
class CommandLineError : public std::invalid_argument {
 public:
  enum class Problem { unknownOption, ambiguousOption, missingValue, unexpectedValue };
  CommandLineError(Problem problem, std::string option, std::vector<std::string> candidates = {});
  Problem problem() const { return problem_; }
  const std::string& option() const { return option_; }
  // For an ambiguous prefix: the options it begins, "--card", "--channel".
  const std::vector<std::string>& candidates() const { return candidates_; }

 private:
  Problem problem_;
  std::string option_;
  std::vector<std::string> candidates_;
};

// What getopt says of an ambiguous prefix: "option '--c' is ambiguous;
// possibilities: '--card' '--channel'".
std::string ambiguityText(const CommandLineError& error);

// Reads a command line (without the program's name) as the usual GNU tools
// do, the same on every system: options anywhere among the operands, and
// "--" before operands that begin with '-' ("-" alone is an operand);
// "--name value", "--name=value" and any unambiguous prefix of a long name
// (a whole name wins over the longer names it begins); "-o value", "-ovalue" and flags run
// together ("-hf"). A value is the next argument whatever it holds. The
// first mistake throws CommandLineError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs);

}  // namespace vorquill
