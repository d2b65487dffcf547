#include "common/line_wrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace vorquill {
namespace {

std::string words(std::size_t count, const std::string& word) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + word;
  return text;
}

std::string wrapped(const std::string& text) {
  LineWrapper wrapper;
  const std::string taken = wrapper.take(text);
  return taken + wrapper.flush();
}

TEST(LineWrapper, BreaksLinesAtABlankBeforeTheLastColumn) {
  const std::string nine = "123456789";  // with its blank, 10 columns
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"short", "vorquill: a short line\n", "vorquill: a short line\n"},
      {"79 columns fit", words(8, nine) + "\n", words(8, nine) + "\n"},
      {"80 do not", words(7, nine) + " 1234567890\n", words(7, nine) + "\n1234567890\n"},
      {"two breaks", words(17, nine), words(8, nine) + "\n" + words(8, nine) + "\n" + nine},
      {"the blanks at a break go", words(7, nine) + "     abcdefghi\n", words(7, nine) + "\nabcdefghi\n"},
      {"a word longer than a line stays whole", "a " + std::string(90, 'x') + " b",
       "a\n" + std::string(90, 'x') + "\nb"},
      {"a line feed starts again", words(5, nine) + "\n" + words(5, nine), words(5, nine) + "\n" + words(5, nine)},
      {"so does a carriage return", words(5, nine) + "\r" + words(5, nine), words(5, nine) + "\r" + words(5, nine)},
      {"blanks that fit cover a longer line", "\rab" + std::string(20, ' ') + "\r",
       "\rab" + std::string(20, ' ') + "\r"},
      {"characters, not bytes", words(8, "ÄÄÄÄÄÄÄÄÄ"), words(8, "ÄÄÄÄÄÄÄÄÄ")},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped(c.text), c.shown) << c.what;
}

// A terminal narrower than 80 columns: its own width, the last column free.
TEST(LineWrapper, ANarrowerTerminalBreaksSooner) {
  const std::string nine = "123456789";
  const struct {
    std::size_t columns;
    std::string text;
    std::string shown;
  } cases[] = {
      {70, words(7, nine) + "\n", words(7, nine) + "\n"},  // 69 fit
      {70, words(7, nine) + " x\n", words(7, nine) + "\nx\n"},
      {40, words(8, nine), words(4, nine) + "\n" + words(4, nine)},
  };
  for (const auto& c : cases) {
    LineWrapper wrapper(c.columns);
    const std::string taken = wrapper.take(c.text);
    EXPECT_EQ(taken + wrapper.flush(), c.shown) << c.columns << " columns: " << c.text;
  }
}

TEST(LineWrapper, PiecesOfAnySizeGiveTheSame) {
  const std::string text = "vorquill: " + words(20, "word") + "; " + words(12, "another") + "\n";
  const std::string expected = wrapped(text);
  LineWrapper bytes;
  std::string shown;
  for (const char c : text) shown += bytes.take(std::string(1, c));
  EXPECT_EQ(shown + bytes.flush(), expected);
  EXPECT_EQ(bytes.flush(), "") << "nothing left";
  // A word is held back until it is known whether it fits.
  LineWrapper held;
  EXPECT_EQ(held.take("one tw"), "one");
  EXPECT_EQ(held.take("o\n"), " two\n");
}

}  // namespace
}  // namespace vorquill
