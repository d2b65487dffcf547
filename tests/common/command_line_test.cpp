#include "common/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorquill {
namespace {

const std::vector<OptionSpec> kSpecs = {{"output", 'o', true}, {"force", 0, false}, {"section-by", 0, true}};
// Names that share their beginnings, and short flags to run together.
const std::vector<OptionSpec> kCloseNames = {{"to", 0, true},       {"toggle", 0, false}, {"format", 0, true},
                                             {"force", 'f', false}, {"help", 'h', false}, {"output", 'o', true}};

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
  // However wrong they would be as options.
  EXPECT_EQ(parseCommandLine({"--", "--fo", "-hz"}, kCloseNames).operands, (std::vector<std::string>{"--fo", "-hz"}));
}

TEST(CommandLine, OperandsKeepTheirOrderAndTheLastValueWins) {
  const CommandLine line = parseCommandLine({"b", "-o", "one", "a", "--output=two", "c"}, kSpecs);
  EXPECT_EQ(line.operands, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(line.value("output"), "two");
}

TEST(CommandLine, AValueIsTheNextArgumentWhateverItHolds) {
  const CommandLine line = parseCommandLine({"-o", "-", "--section-by", "--force", "-"}, kSpecs);
  EXPECT_EQ(line.value("output"), "-");
  EXPECT_EQ(line.value("section-by"), "--force");
  EXPECT_FALSE(line.has("force"));
  EXPECT_EQ(line.operands, std::vector<std::string>{"-"}) << "a lone dash is an operand";
  EXPECT_EQ(parseCommandLine({"--output="}, kSpecs).value("output"), "") << "an empty value given with '='";
}

TEST(CommandLine, PrefixesAndShortFlagsRunTogether) {
  const struct {
    std::vector<std::string> arguments;
    const char* option;
    std::optional<std::string> value;
  } cases[] = {
      {{"--to", "IA1"}, "to", "IA1"},     // a whole name, though it begins another
      {{"--tog"}, "toggle", ""},          // the one name it begins
      {{"--form=csv"}, "format", "csv"},  // after "for", only one name is left
      {{"-hf"}, "force", ""},             // two flags in one argument
      {{"-hoDIR"}, "output", "DIR"},      // flags, then an option that takes the rest
      {{"-fo", "DIR"}, "output", "DIR"},  // or the next argument
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCommandLine(c.arguments, kCloseNames).value(c.option), c.value) << c.arguments[0];
  }
  EXPECT_TRUE(parseCommandLine({"-hf"}, kCloseNames).has("help"));
}

TEST(CommandLine, ProblemsNameTheOptionAsTypedAndTheFirstMistakeCounts) {
  using Problem = CommandLineError::Problem;
  const struct {
    const std::vector<OptionSpec>& specs;
    std::vector<std::string> arguments;
    Problem problem;
    const char* option;
  } cases[] = {
      {kSpecs, {"--bogus"}, Problem::unknownOption, "--bogus"},
      {kSpecs, {"--bogus=1"}, Problem::unknownOption, "--bogus"},
      {kSpecs, {"-x"}, Problem::unknownOption, "-x"},
      {kSpecs, {"a", "-o"}, Problem::missingValue, "-o"},
      {kSpecs, {"--output"}, Problem::missingValue, "--output"},
      {kSpecs, {"--force=yes"}, Problem::unexpectedValue, "--force"},
      {kSpecs, {"--for=yes"}, Problem::unexpectedValue, "--for"},
      {kSpecs, {"--force="}, Problem::unexpectedValue, "--force"},
      {kSpecs, {"--out"}, Problem::missingValue, "--out"},
      // An ambiguous prefix is unknown.
      {kCloseNames, {"--fo"}, Problem::unknownOption, "--fo"},  // force or format
      {kCloseNames, {"--t=1"}, Problem::unknownOption, "--t"},  // to or toggle
      {kCloseNames, {"-hz"}, Problem::unknownOption, "-z"},
      {kCloseNames, {"-ho"}, Problem::missingValue, "-o"},
      // The first mistake is the one named.
      {kCloseNames, {"--bogus", "--to"}, Problem::unknownOption, "--bogus"},
      {kCloseNames, {"--toggle=no", "--bogus"}, Problem::unexpectedValue, "--toggle"},
  };
  for (const auto& c : cases) {
    try {
      parseCommandLine(c.arguments, c.specs);
      ADD_FAILURE() << c.arguments[0] << " was accepted";
    } catch (const CommandLineError& error) {
      EXPECT_EQ(error.problem(), c.problem) << c.arguments[0];
      EXPECT_EQ(error.option(), c.option) << c.arguments[0];
    }
  }
}

}  // namespace
}  // namespace vorquill
