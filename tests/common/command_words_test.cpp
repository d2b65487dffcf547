#include "common/command_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vorquill {
namespace {

TEST(CommandWords, AShellReadsBackTheWordItWasGiven) {
  const struct {
    const char* what;
    std::string text;
    std::string word;
  } cases[] = {
      {"plain", "k1-library", "k1-library"},
      {"a path", "/home/me/k1-backup.2", "/home/me/k1-backup.2"},
      {"signs a shell leaves alone", "a+b,c:d@e%f", "a+b,c:d@e%f"},
      {"nothing", "", "''"},
      {"a blank", "/tmp/my library", "'/tmp/my library'"},
      {"a single quote ends and starts again", "Bob's", "'Bob'\\''s'"},
      {"a double quote", "say \"hi\"", "'say \"hi\"'"},
      {"a backslash", "C:\\nosuch", "'C:\\nosuch'"},
      {"& and $", "A&B $HOME", "'A&B $HOME'"},
      {"not ASCII", "Bibliothèque", "'Bibliothèque'"},
  };
  for (const auto& c : cases) EXPECT_EQ(shellWord(c.text), c.word) << c.what;
}

TEST(CommandWords, CmdAndThenTheProgramReadBackTheWordItWasGiven) {
  const struct {
    const char* what;
    std::string text;
    std::string word;
  } cases[] = {
      {"plain", "k1-library", "k1-library"},
      {"a backslash is no sign to cmd", "C:\\nosuch", "C:\\nosuch"},
      {"nor is a single quote", "Bob's", "Bob's"},
      {"not ASCII alone", "Сборник", "Сборник"},
      {"nothing", "", "\"\""},
      {"a blank", "C:\\My Library", "\"C:\\My Library\""},
      {"not ASCII with a blank", "Bibliothèque Ωμέγα", "\"Bibliothèque Ωμέγα\""},
      {"&", "Tom&Jerry", "\"Tom&Jerry\""},
      {"( ) of Program Files (x86)", "C:\\Program Files (x86)", "\"C:\\Program Files (x86)\""},
      {"; , = ^ | < >", "a;b,c=d^e|f<g>h", "\"a;b,c=d^e|f<g>h\""},
      {"a tab", "a\tb", "\"a\tb\""},
      // Backslashes before a quote are the program's escape: doubled there.
      {"a backslash before the closing quote", "C:\\My Dir\\", "\"C:\\My Dir\\\\\""},
      {"a backslash at the end, no quotes", "C:\\Dir\\", "C:\\Dir\\"},
      // A lone % makes no %NAME%.
      {"a lone %", "100%", "100%"},
      {"a lone % with a blank", "100% Pure", "\"100% Pure\""},
      {"two %, which could name a variable", "a%PATH%b", "a^%PATH^%b"},
      {"two % and a blank", "My %USERNAME% dir", "\"My \"^%\"USERNAME\"^%\" dir\""},
      {"a double quote", "x\"y", "x\\^\"y"},
      {"a backslash before a double quote", "a\\\"b", "a\\\\\\^\"b"},
      {"double quotes and a blank", "say \"hi\"", "\"say \"\\^\"\"hi\"\\^\""},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdWord(c.text), c.word) << c.what;
}

// The rule of the system the program was built for.
TEST(CommandWords, TheSystemsCommandLineHasItsOwnRule) {
  const bool windows = std::filesystem::path::preferred_separator == L'\\';
  EXPECT_EQ(commandWord("My K1 & Co"), windows ? "\"My K1 & Co\"" : "'My K1 & Co'");
  EXPECT_EQ(commandWord("C:\\nosuch"), windows ? "C:\\nosuch" : "'C:\\nosuch'");
}

}  // namespace
}  // namespace vorquill
