#include "common/escaped_text.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Each system's own separator, which is what its users paste back: a '/'
// is a switch to Windows' cmd.
TEST(ShownText, APathTakesTheSystemsSeparator) {
  const bool windows = std::filesystem::path::preferred_separator == L'\\';
  const struct {
    const char* path;
    const char* posix;
    const char* windows;
  } cases[] = {
      {"k1-library/sub", "k1-library/sub", "k1-library\\sub"},
      {"lib/.vorquill-lock", "lib/.vorquill-lock", "lib\\.vorquill-lock"},
      {"C:\\Users\\me/Documents", "C:\\Users\\me/Documents", "C:\\Users\\me\\Documents"},
      {"/", "/", "\\"},
      {"lib", "lib", "lib"},
  };
  for (const auto& c : cases) EXPECT_EQ(systemPath(c.path), windows ? c.windows : c.posix) << c.path;
  // Shown, a name's control bytes are escaped all the same.
  EXPECT_EQ(escapedPath("evil\x1B]0;/x"), windows ? "evil\\e]0;\\x" : "evil\\e]0;/x");
}

}  // namespace
}  // namespace vorquill
