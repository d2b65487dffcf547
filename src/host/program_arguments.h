#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorquill {

// The program's arguments after its name, in UTF-8 whatever the system's
// code page. The platform folder implements it.
std::vector<std::string> programArguments(int argc, char** argv);

// The value of the environment variable `name`, in UTF-8 as the arguments
// are (a folder's name in it may be any); nothing when it is not set.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace vorquill
