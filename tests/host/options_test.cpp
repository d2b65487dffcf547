#include "host/options.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "host/midi_link.h"
#include "host/midi_platform.h"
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

// "ports" is in the usage only where the platform has it; the platform's
// note ends the text.
TEST(Options, UsageOffersOnlyThePlatformsOwnDevices) {
  const std::string usage = usageText();
  bool ports = false;
  for (const auto& name : platform::midiDeviceNames()) ports = ports || name.name == "ports";
  EXPECT_EQ(usage.find("\"ports\"") != std::string::npos, ports) << usage;
  EXPECT_EQ(usage.find("\n  ports ") != std::string::npos, ports) << usage;
  const std::string last = std::string("lists them and ends.") + midiDeviceNote() + "\n";
  EXPECT_EQ(usage.substr(usage.size() - last.size()), last);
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
