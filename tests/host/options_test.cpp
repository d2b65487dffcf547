#include "host/options.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/text_console.h"

namespace vorquill {
namespace {

TEST(Options, ReadsTheCommandLine) {
  EXPECT_EQ(parseOptions({"--midi", "sim"}).midiDevice, "sim");
  EXPECT_EQ(parseOptions({"--midi=hw:1,0"}).midiDevice, "hw:1,0");
  EXPECT_TRUE(parseOptions({"--list-midi"}).listMidi);
  EXPECT_TRUE(parseOptions({"-h"}).help);
  EXPECT_FALSE(parseOptions({}).midiDevice.has_value());
  EXPECT_EQ(parseOptions({"--mid", "sim:protect"}).midiDevice, "sim:protect") << "an unambiguous prefix";
  EXPECT_EQ(parseOptions({"--midi=sim", "--"}).midiDevice, "sim");
}

TEST(Options, UsageErrors) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--midi"}, {"--midi="}, {"--bogus"}, {"file"}, {"--", "file"}, {"--help=x"}}) {
    EXPECT_THROW(parseOptions(arguments), std::invalid_argument) << arguments[0];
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
                          "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when there\n"
                          "are none or several, vorquill lists them and ends.\n";
#else
  const std::string end = simulated +
                          "  ports           an MPU-401 at I/O ports 0x330-0x331 (x86 Linux; root or\n"
                          "                  CAP_SYS_RAWIO)\n"
                          "Without --midi or VORQUILL_MIDI, the one MIDI device found is used; when there\n"
                          "are none or several, vorquill lists them and ends. Under sudo, \"ports\" gives\n"
                          "up root once the ports are granted.\n";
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
