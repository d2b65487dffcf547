#include "common/command_line.h"

namespace vorquill {
namespace {

using Problem = CommandLineError::Problem;

// The option of that long name, else of the one long name it begins; null
// for none. Throws CommandLineError for a prefix of several; `typed` is the
// option as typed.
const OptionSpec* longOption(const std::string& typed, const std::vector<OptionSpec>& specs) {
  const std::string name = typed.substr(2);
  if (name.empty()) return nullptr;
  std::vector<const OptionSpec*> begun;
  for (const OptionSpec& spec : specs) {
    if (spec.longName == name) return &spec;
    if (spec.longName.compare(0, name.size(), name) == 0) begun.push_back(&spec);
  }
  if (begun.size() > 1) {
    std::vector<std::string> candidates;
    for (const OptionSpec* spec : begun) candidates.push_back("--" + spec->longName);
    throw CommandLineError(Problem::ambiguousOption, typed, std::move(candidates));
  }
  return begun.empty() ? nullptr : begun.front();
}

const OptionSpec* shortOption(char letter, const std::vector<OptionSpec>& specs) {
  for (const OptionSpec& spec : specs) {
    if (spec.shortName != 0 && spec.shortName == letter) return &spec;
  }
  return nullptr;
}

}  // namespace

bool CommandLine::has(const std::string& longName) const { return value(longName).has_value(); }

std::optional<std::string> CommandLine::value(const std::string& longName) const {
  std::optional<std::string> found;
  for (const auto& [name, value] : options) {
    if (name == longName) found = value;
  }
  return found;
}

CommandLineError::CommandLineError(Problem problem, std::string option, std::vector<std::string> candidates)
    : std::invalid_argument(option),
      problem_(problem),
      option_(std::move(option)),
      candidates_(std::move(candidates)) {}

std::string ambiguityText(const CommandLineError& error) {
  std::string text = "option '" + error.option() + "' is ambiguous; possibilities:";
  for (const std::string& candidate : error.candidates()) text += " '" + candidate + "'";
  return text;
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs) {
  CommandLine result;
  const auto take = [&](const OptionSpec& spec, std::string value) {
    result.options.emplace_back(spec.longName, std::move(value));
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      result.operands.insert(result.operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             arguments.end());
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      result.operands.push_back(argument);
    } else if (argument[1] == '-') {
      const std::size_t equals = argument.find('=');
      const std::string typed = argument.substr(0, equals);
      const OptionSpec* spec = longOption(typed, specs);
      if (spec == nullptr) throw CommandLineError(Problem::unknownOption, typed);
      if (equals != std::string::npos) {
        if (!spec->takesValue) throw CommandLineError(Problem::unexpectedValue, typed);
        take(*spec, argument.substr(equals + 1));
      } else if (!spec->takesValue) {
        take(*spec, "");
      } else if (i + 1 < arguments.size()) {
        take(*spec, arguments[++i]);
      } else {
        throw CommandLineError(Problem::missingValue, typed);
      }
    } else {
      // Short options run together; one that takes a value takes the rest
      // of the argument, or the next one.
      for (std::size_t at = 1; at < argument.size(); ++at) {
        const std::string typed = std::string("-") + argument[at];
        const OptionSpec* spec = shortOption(argument[at], specs);
        if (spec == nullptr) throw CommandLineError(Problem::unknownOption, typed);
        if (!spec->takesValue) {
          take(*spec, "");
          continue;
        }
        if (at + 1 < argument.size()) {
          take(*spec, argument.substr(at + 1));
        } else if (i + 1 < arguments.size()) {
          take(*spec, arguments[++i]);
        } else {
          throw CommandLineError(Problem::missingValue, typed);
        }
        break;
      }
    }
  }
  return result;
}

}  // namespace vorquill
