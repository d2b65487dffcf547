#include "host/program_arguments.h"

namespace vorquill {

// A POSIX program gets its arguments as the bytes they were typed in.
std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace vorquill
