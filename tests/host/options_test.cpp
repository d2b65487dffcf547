#include "host/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/text_console.h"

namespace vorquill {
namespace {

TEST(Options, ReadsTheCommandLine) {
  EXPECT_EQ(parseOptions({"--midi", "sim"}).midi.device, "sim");
  EXPECT_EQ(parseOptions({"--midi=hw:1,0"}).midi.device, "hw:1,0");
  EXPECT_TRUE(parseOptions({"--list-midi"}).listMidi);
  EXPECT_TRUE(parseOptions({"-h"}).help);
  EXPECT_FALSE(parseOptions({}).midi.device.has_value());
  EXPECT_EQ(parseOptions({"--midi=sim", "--"}).midi.device, "sim");
  const Options split = parseOptions({"--midi-out", "MIDIOUT2 (VQ-1)", "--midi-in=2"});
  EXPECT_EQ(split.midi.in, "2");
  EXPECT_EQ(split.midi.out, "MIDIOUT2 (VQ-1)");
  EXPECT_FALSE(split.midi.device.has_value());
  EXPECT_EQ(parseOptions({"--midi-i", "a", "--midi-o", "b"}).midi.in, "a") << "an unambiguous prefix";
}

// The library's folder: --library, else VORQUILL_LIBRARY, else the current
// folder.
TEST(Options, TheLibraryFolder) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> environment;
    const char* folder;
  } cases[] = {
      {{}, std::nullopt, "."},
      {{}, "", "."},  // set, but to nothing
      {{}, "/home/k1/patches", "/home/k1/patches"},
      {{"--library", "k1-sample"}, std::nullopt, "k1-sample"},
      {{"--library=my k1", "--midi", "sim"}, "/home/k1/patches", "my k1"},  // the command line first
      {{"--lib", "-"}, std::nullopt, "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(libraryFolderOf(parseOptions(c.arguments), c.environment), c.folder)
        << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

TEST(Options, UsageErrors) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--midi"}, "--midi needs a device name"},
      {{"--midi="}, "--midi needs a device name"},
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"file"}, "unknown argument 'file'"},
      {{"--", "file"}, "unknown argument 'file'"},
      {{"--help=x"}, "--help takes no value"},
      // --mid was --midi's before there were --midi-in and --midi-out.
      {{"--mid", "sim"}, "option '--mid' is ambiguous; possibilities: '--midi' '--midi-in' '--midi-out'"},
      {{"--midi-in", "a"},
       "--midi-in needs --midi-out too: the K1 answers through MIDI IN and listens on MIDI OUT (--midi names both of "
       "one interface)"},
      {{"--midi-out", "b"},
       "--midi-out needs --midi-in too: the K1 answers through MIDI IN and listens on MIDI OUT (--midi names both of "
       "one interface)"},
      {{"--midi", "sim", "--midi-in", "a", "--midi-out", "b"},
       "--midi names the link, and so do --midi-in and --midi-out: give one or the other"},
      {{"--midi-in=", "--midi-out", "b"}, "--midi-in needs a device name"},
      {{"--library"}, "--library needs a folder"},
      {{"--library="}, "--library needs a folder"},
      {{"--library", "a", "b"}, "unknown argument 'b'"},
  };
  for (const auto& c : cases) {
    try {
      parseOptions(c.arguments);
      ADD_FAILURE() << c.arguments[0] << ": accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.arguments[0];
    }
  }
}

TEST(Options, EveryLineOfTheUsageFitsIn80Columns) {
  std::istringstream lines(usageText());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; }), 79) << line;
  }
}

// "ports" is in the usage only where the platform has it, and its note on
// sudo ends the text there.
TEST(Options, UsageOffersOnlyThePlatformsOwnDevices) {
  const std::string usage = usageText();
  const std::string simulated =
      "  sim             a simulated K1 on channel 1, with a card, memory protect off\n"
      "  sim:protect     the simulated K1 with memory protect on\n"
      "  sim:nocard      the simulated K1 without a card\n"
      "  sim:silent      the simulated K1 with its MIDI OUT not connected\n";
#ifdef _WIN32
  const std::string end = simulated +
                          "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when\n"
                          "there are none or several, vorquill lists them and ends.\n";
#else
  const std::string end = simulated +
                          "  ports           an MPU-401 at I/O ports 0x330-0x331 (x86 Linux; root or\n"
                          "                  CAP_SYS_RAWIO)\n"
                          "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when\n"
                          "there are none or several, vorquill lists them and ends.\n"
                          "Under sudo, \"ports\" gives up root once the ports are granted.\n";
#endif
  ASSERT_GE(usage.size(), end.size()) << usage;
  EXPECT_EQ(usage.substr(usage.size() - end.size()), end) << usage;
}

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
