#include "host/text_console.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorquill {
namespace {

TEST(TerminalProblem, NeedsTwoTerminalsOfAtLeast80By19) {
  EXPECT_FALSE(consoleProblem(true, true, ConsoleSize{19, 80}).has_value());
  EXPECT_FALSE(consoleProblem(true, true, ConsoleSize{50, 200}).has_value());
  EXPECT_TRUE(consoleProblem(true, true, ConsoleSize{18, 80}).has_value());
  EXPECT_TRUE(consoleProblem(true, true, ConsoleSize{25, 79}).has_value());
  EXPECT_TRUE(consoleProblem(false, true, ConsoleSize{25, 80}).has_value());
  EXPECT_TRUE(consoleProblem(true, false, ConsoleSize{25, 80}).has_value());
  EXPECT_TRUE(consoleProblem(true, true, std::nullopt).has_value());
  EXPECT_NE(consoleProblem(true, true, ConsoleSize{24, 70})->find("70 columns and 24 rows"), std::string::npos);
}

}  // namespace
}  // namespace vorquill
