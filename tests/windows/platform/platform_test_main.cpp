// The tests, or with --child NAME the other process of one of them.
#include <gtest/gtest.h>

#include <cstdio>

#include "child_processes.h"
#include "host/program_arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = vorquill::programArguments(argc, argv);
  // The check comes before InitGoogleTest, so a child run never starts the tests.
  if (arguments.size() >= 2 && arguments[0] == "--child") {
    const auto& mains = vorquill::testing::childMains();
    const auto found = mains.find(arguments[1]);
    if (found == mains.end()) {
      std::fprintf(stderr, "no child %s\n", arguments[1].c_str());
      return 2;
    }
    // With "--child arguments a b" the child gets only {"a", "b"}, and what it returns becomes the
    // exit status of the process.
    return found->second(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
