#include "host/posix/command_line.h"

#include <getopt.h>

#include <cstring>

namespace vorquill {
namespace {

constexpr int kFirstLongCode = 256;  // beyond every short option's character
constexpr int kOperand = 1;          // what getopt_long gives for an operand in "-" mode

// The option as typed, without a value given with '='.
std::string typedOption(const char* argument) {
  const std::string text = argument == nullptr ? "" : argument;
  return text.substr(0, text.find('='));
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

CommandLineError::CommandLineError(Problem problem, std::string option)
    : std::invalid_argument(option), problem_(problem), option_(std::move(option)) {}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs) {
  // getopt_long may permute what it is given: it gets copies.
  std::vector<std::string> copies;
  copies.reserve(arguments.size() + 1);
  copies.emplace_back("command");
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);

  std::string shortOptions = "-:";  // operands in order; ':' reports a missing value
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& spec = specs[i];
    if (spec.shortName != 0) shortOptions += std::string(1, spec.shortName) + (spec.takesValue ? ":" : "");
    longOptions.push_back({spec.longName.c_str(), spec.takesValue ? required_argument : no_argument, nullptr,
                           kFirstLongCode + static_cast<int>(i)});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const auto specOf = [&](int code) -> const OptionSpec* {
    if (code >= kFirstLongCode && code < kFirstLongCode + static_cast<int>(specs.size())) {
      return &specs[static_cast<std::size_t>(code - kFirstLongCode)];
    }
    for (const OptionSpec& spec : specs) {
      if (code != 0 && spec.shortName == code) return &spec;
    }
    return nullptr;
  };
  // The option that went wrong, as typed: a short one by its letter.
  const auto named = [&](int code) {
    if (code > 0 && code < kFirstLongCode) return std::string("-") + static_cast<char>(code);
    return typedOption(argv[static_cast<std::size_t>(optind - 1)]);
  };

  CommandLine result;
  optind = 0;  // a full new start, as every call reads another command line
  opterr = 0;
  const int argc = static_cast<int>(argv.size()) - 1;
  for (int code; (code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
    if (code == kOperand) {
      result.operands.emplace_back(optarg);
    } else if (code == ':') {
      throw CommandLineError(CommandLineError::Problem::missingValue, named(optopt));
    } else if (code == '?') {
      // optopt names our option when a flag was given a value, else nothing
      // known (an unknown or an ambiguous name).
      if (specOf(optopt) != nullptr) {
        throw CommandLineError(CommandLineError::Problem::unexpectedValue, named(optopt));
      }
      throw CommandLineError(CommandLineError::Problem::unknownOption,
                             optopt != 0 ? named(optopt) : typedOption(argv[static_cast<std::size_t>(optind - 1)]));
    } else if (const OptionSpec* spec = specOf(code)) {
      result.options.emplace_back(spec->longName, spec->takesValue && optarg != nullptr ? optarg : "");
    }
  }
  for (int i = optind; i < argc; ++i) result.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return result;
}

}  // namespace vorquill
