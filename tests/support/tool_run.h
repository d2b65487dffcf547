#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "commands/run_tool.h"

namespace vorquill::testing {

// What vorquill-library gave for one run in process.
struct ToolOutcome {
  int status;
  std::string out;
  std::string err;
};

// vorquill-library in process, its output collected.
inline ToolOutcome runLibraryTool(const std::vector<std::string>& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = tool::runTool(arguments, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace vorquill::testing
