#include "host/program_arguments.h"

#include <cstdlib>

namespace vorquill {

// A POSIX program gets its arguments as the bytes they were typed in.
std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::optional<std::string> environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vorquill
