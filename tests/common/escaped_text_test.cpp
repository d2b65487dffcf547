#include "common/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vorquill {
namespace {

TEST(EscapedText, ControlsAndStrayBytesAreEscapedAndCharactersPass) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "dumps/bank 1.syx", "dumps/bank 1.syx"},
      {"OSC 0 retitling a window", "evil\x1B]0;PWN\x07.syx", "evil\\e]0;PWN\\x07.syx"},
      {"line ends and tabs", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"UTF-8 letters pass",
       "K\xC3\xBC"
       "hlschrank \xE2\x99\xAA",
       "K\xC3\xBC"
       "hlschrank \xE2\x99\xAA"},
      {"C1 CSI in UTF-8",
       "a\xC2\x9B"
       "2J",
       "a\\xC2\\x9B2J"},
      {"a lone 8-bit CSI",
       "a\x9B"
       "2J",
       "a\\x9B2J"},
      {"cut-off sequence", "a\xE2\x99", "a\\xE2\\x99"},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedText(c.text), c.shown) << c.what;
}

TEST(EscapedText, LinesKeepTheirLineFeedsOnly) {
  EXPECT_EQ(escapedLines("a\x1B]0;x\x07\nb\r\n\n"), "a\\e]0;x\\x07\nb\\r\n\n");
  EXPECT_EQ(escapedLines(""), "");
  EXPECT_EQ(escapedLines("no end"), "no end");
}

}  // namespace
}  // namespace vorquill
