// What the real program touches, and what library bytes can do to the
// terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/library_fixture.h"
#include "support/pty_k1.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

TEST(SecurityEndToEnd, OpensOnlyTheLibraryReadOnlyAndTheMidiDeviceAndWritesNoFile) {
  if (shellOutput("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
  if (shellOutput("strace -qq -o /dev/null true 2>&1; echo $?") != "0\n") GTEST_SKIP() << "strace cannot trace here";
  TempDir dir;
  ASSERT_TRUE(writeSampleLibrary(dir));
  PtyK1 k1;
  TmuxSession session("strace -f -qq -e trace=%file,%desc -o " + shellQuote(dir.file("trace.txt")) + " " + kProgram +
                          " --midi " + k1.slavePath(),
                      dir.path().string());
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.sendKeys("Enter Enter");
  ASSERT_TRUE(session.waitForText(15, "change patch:")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(13, "...Sent to K1")) << session.dump();
  session.sendKeys("Escape Escape");
  ASSERT_TRUE(session.waitForEnd()) << session.dump();

  std::istringstream trace(dir.read("trace.txt"));
  // With the read-ahead a second thread opens files too: strace then may
  // cut a call in two ("<unfinished ...>", its result on a later line).
  const std::regex open(
      R"re(open(at|at2)?\((?:AT_FDCWD, )?"([^"]*)", ([A-Z_|]+)(?:.*= (-?\d+)| <unfinished \.\.\.>))re");
  const std::regex changing(
      R"re(\b(creat|rename|renameat2?|unlink|unlinkat|mkdir|mkdirat|rmdir|link|linkat|symlink|symlinkat|truncate|ftruncate|chmod|fchmodat|chown|utimensat)\()re");
  int libraryOpens = 0;
  for (std::string line; std::getline(trace, line);) {
    EXPECT_FALSE(std::regex_search(line, changing)) << line;
    std::smatch match;
    if (!std::regex_search(line, match, open) || match[4] == "-1") continue;
    const std::string path = match[2];
    const std::string flags = match[3];
    const bool writes = flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos ||
                        flags.find("O_CREAT") != std::string::npos || flags.find("O_TRUNC") != std::string::npos;
    if (path == k1.slavePath()) continue;
    EXPECT_FALSE(writes) << line;
    // The folder itself, read-only, for the lock that keeps writers out
    // while the library is opened.
    if (path == "." && flags.find("O_DIRECTORY") != std::string::npos) continue;
    if (path.rfind('/', 0) != 0) {  // in the current directory
      EXPECT_TRUE(path == "./k1Index.dat" || path == "./k1Index.txt") << line;
      ++libraryOpens;
    }
  }
  EXPECT_GT(libraryOpens, 0) << "the trace saw the library being opened";
}

TEST(SecurityEndToEnd, LibraryBytesReachTheTerminalAsGlyphsOnly) {
  TempDir dir;
  const std::string clear = "\x1B[2J\x1B[H";
  const std::string title = "\x1B]0;pwned\x07";
  const std::string heading = clear + title + "\x0C\x0A\x0D\x07" + "heading";
  FixturePatch patch{"\x1B[31mRed", "Sect  ", title + "\x1B[?1049h"};
  dir.write("k1Index.dat", fixtureDataFile({patch.name}));
  dir.write("k1Index.txt", fixtureIndexFile({patch}, 60, {"title", heading, "---"}));
  TmuxSession session(kProgram + " --midi sim", dir.path().string());
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.sendKeys("Enter Enter");
  ASSERT_TRUE(session.waitForText(15, "change patch:")) << session.dump();
  // ESC shows as a left arrow, the other control bytes as their glyphs.
  EXPECT_EQ(session.row(10).substr(0, 22), "\xE2\x86\x90[2J\xE2\x86\x90[H\xE2\x86\x90]0;pwned") << session.dump();
  EXPECT_NE(session.row(10).find("heading"), std::string::npos) << session.dump();
  EXPECT_NE(session.row(12).find("\xE2\x86\x90[31mRed"), std::string::npos) << session.dump();
  EXPECT_EQ(session.row(1), std::string(15, ' ') + "Vorquill") << "nothing cleared the screen";
  EXPECT_EQ(session.row(2).substr(16), " 1  Patches Available");
  EXPECT_EQ(session.paneTitle().find("pwned"), std::string::npos) << "no title was set";
}

TEST(SecurityEndToEnd, NamesFromOutsideReachTheTerminalEscaped) {
  // Each run's stderr goes to a file, then to the pane's terminal.
  const struct {
    const char* what;
    std::string arguments;
    std::string shown;
  } cases[] = {
      {"a device path", "--midi \"$(printf '/dev/evil\\033]0;pwned\\007')\"", "/dev/evil\\e]0;pwned\\x07"},
      {"a device name", "--midi \"$(printf 'evil\\033]0;pwned\\007')\"", "\"evil\\e]0;pwned\\x07\""},
      {"an argument", "\"$(printf -- '--evil\\033]0;pwned\\007')\"", "--evil\\e]0;pwned\\x07"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(writeSampleLibrary(dir));
    TmuxSession session("sh -c " + shellQuote(kProgram + " " + c.arguments +
                                              " 2> stderr.txt; cat stderr.txt; echo done > status.txt; exec sleep 600"),
                        dir.path().string());
    ASSERT_TRUE(session.waitFor([&] { return !dir.read("status.txt").empty(); })) << c.what << session.dump();
    const std::string err = dir.read("stderr.txt");
    EXPECT_NE(err.find(c.shown), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find('\x1B'), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find('\x07'), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(session.paneTitle().find("pwned"), std::string::npos) << c.what << ": the title was set";
  }
}

}  // namespace
}  // namespace vorquill
