#pragma once

#include <string>
#include <vector>

namespace vorquill {

// The program's arguments after its name, in UTF-8 whatever the system's
// code page. The platform folder implements it.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace vorquill
