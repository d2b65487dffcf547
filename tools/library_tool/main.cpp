#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "library_writer.h"
#include "sample_library.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

using Arguments = std::vector<std::string>;

const char* const kUsage =
    "Usage: vorquill-library COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  sample [-o DIR] [--count N] [--force]\n"
    "      write a sample library of N (default 64, at most 32767) K1 singles\n"
    "      into DIR (default: the current folder)\n"
    "\n"
    "An existing library (k1Index.dat, k1Index.txt) is replaced only with --force.\n"
    "Exit status: 0 success, 1 problems found, 2 usage error.\n";

int parseCount(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 1 || value > kMaxSampleCount) {
    throw UsageError("--count takes a whole number from 1 to " + std::to_string(kMaxSampleCount) + ", not '" + text +
                     "'");
  }
  return static_cast<int>(value);
}

int sampleCommand(const Arguments& arguments) {
  std::string directory = ".";
  int count = 64;
  bool force = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
      return arguments[++i];
    };
    if (argument == "-o" || argument == "--output") {
      directory = value();
    } else if (argument == "--count") {
      count = parseCount(value());
    } else if (argument == "--force") {
      force = true;
    } else {
      throw UsageError("sample: unknown argument '" + argument + "'");
    }
  }
  const LibraryImage image = makeSampleLibrary(count);
  writeLibrary(directory, image.data, image.index, force);
  std::cerr << "vorquill-library: wrote a sample library of " << count << " patches into " << directory << "\n";
  return 0;
}

int run(const Arguments& arguments) {
  if (arguments.empty()) throw UsageError("a command is needed");
  const std::string& command = arguments[0];
  const Arguments rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "sample") return sampleCommand(rest);
  throw UsageError("unknown command '" + command + "'");
}

}  // namespace
}  // namespace vorquill::tool

int main(int argc, char** argv) {
  using namespace vorquill::tool;
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << "vorquill-library: " << error.what() << "\nTry 'vorquill-library --help'.\n";
    return error.exitStatus();
  } catch (const ToolError& error) {
    std::cerr << "vorquill-library: " << error.what() << "\n";
    return error.exitStatus();
  }
}
