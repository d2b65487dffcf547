#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vorquill::tool {

// The whole of vorquill-library: the arguments after the program's name,
// results on `out`, messages on `err`. Returns the exit status: 0 success,
// 1 problems found, 2 a usage error.
int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace vorquill::tool
