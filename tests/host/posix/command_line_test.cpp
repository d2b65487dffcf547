#include "host/posix/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorquill {
namespace {

const std::vector<OptionSpec> kSpecs = {{"output", 'o', true}, {"force", 0, false}, {"section-by", 0, true}};

TEST(CommandLine, EveryUsualFormOfAnOption) {
  const std::vector<std::vector<std::string>> forms = {
      {"-o", "DIR", "a.syx"},    {"-oDIR", "a.syx"},     {"--output", "DIR", "a.syx"}, {"--output=DIR", "a.syx"},
      {"--out", "DIR", "a.syx"}, {"--out=DIR", "a.syx"}, {"a.syx", "-o", "DIR"},  // options after operands
  };
  for (const auto& arguments : forms) {
    const CommandLine line = parseCommandLine(arguments, kSpecs);
    EXPECT_EQ(line.value("output"), "DIR") << arguments[0];
    EXPECT_EQ(line.operands, std::vector<std::string>{"a.syx"}) << arguments[0];
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  const CommandLine line = parseCommandLine({"--force", "--", "-o", "--force", "-"}, kSpecs);
  EXPECT_TRUE(line.has("force"));
  EXPECT_FALSE(line.has("output"));
  EXPECT_EQ(line.operands, (std::vector<std::string>{"-o", "--force", "-"}));
}

TEST(CommandLine, OperandsKeepTheirOrderAndTheLastValueWins) {
  const CommandLine line = parseCommandLine({"b", "-o", "one", "a", "--output=two", "c"}, kSpecs);
  EXPECT_EQ(line.operands, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(line.value("output"), "two");
}

TEST(CommandLine, ProblemsNameTheOptionAsTyped) {
  using Problem = CommandLineError::Problem;
  const struct {
    std::vector<std::string> arguments;
    Problem problem;
    const char* option;
  } cases[] = {
      {{"--bogus"}, Problem::unknownOption, "--bogus"},
      {{"--bogus=1"}, Problem::unknownOption, "--bogus"},
      {{"-x"}, Problem::unknownOption, "-x"},
      {{"a", "-o"}, Problem::missingValue, "-o"},
      {{"--output"}, Problem::missingValue, "--output"},
      {{"--force=yes"}, Problem::unexpectedValue, "--force"},
  };
  for (const auto& c : cases) {
    try {
      parseCommandLine(c.arguments, kSpecs);
      ADD_FAILURE() << c.arguments[0] << " was accepted";
    } catch (const CommandLineError& error) {
      EXPECT_EQ(error.problem(), c.problem) << c.arguments[0];
      EXPECT_EQ(error.option(), c.option) << c.arguments[0];
    }
  }
}

}  // namespace
}  // namespace vorquill
