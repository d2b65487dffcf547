// The words that say why a run with the K1 stopped and what to do.
#include "librarian/session/problem_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorquill {
namespace {

TEST(WrongChannel, NamesTheChannelToUseOrAsksForOne) {
  const struct {
    int given;
    std::vector<int> answered;
    const char* says;
  } cases[] = {
      {5, {3}, "no K1 answered on channel 5; a K1 answered on channel 3: use --channel 3"},
      {1, {16}, "no K1 answered on channel 1; a K1 answered on channel 16: use --channel 16"},
      // Several: the user chooses.
      {5, {3, 9}, "no K1 answered on channel 5; K1s answered on channels 3 and 9: choose one with --channel C"},
      {5, {1, 3, 9}, "no K1 answered on channel 5; K1s answered on channels 1, 3 and 9: choose one with --channel C"},
  };
  for (const auto& c : cases) EXPECT_EQ(tool::wrongChannel(c.given, c.answered), c.says) << c.says;
}

}  // namespace
}  // namespace vorquill
