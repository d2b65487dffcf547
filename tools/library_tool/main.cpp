#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  return vorquill::tool::runTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
