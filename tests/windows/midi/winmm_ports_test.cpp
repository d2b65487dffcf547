// The names of the MIDI ports Windows shows: the rule that pairs an
// interface's MIDI IN with its MIDI OUT, the names and numbers --midi,
// --midi-in and --midi-out take, the lines that list them.
#include "host/windows/midi/winmm_ports.h"

#include <gtest/gtest.h>

namespace vorquill {
namespace {

constexpr auto in = PortDirection::in;
constexpr auto out = PortDirection::out;

TEST(WinMmPorts, DecorationsThatTellTheDirectionAreSetAside) {
  const struct {
    const char* name;
    PortDirection direction;
    bool withoutNumber;
    const char* undecorated;
  } cases[] = {
      {"MIDIIN2 (VQ-1)", in, false, "VQ-1"},
      {"MIDIOUT2 (VQ-1)", out, false, "VQ-1"},
      {"MIDIIN (UM-ONE)", in, false, "UM-ONE"},
      {"midiout12 (Keys)", out, false, "Keys"},
      {"MIDIOUT2 (VQ-1)", in, false, "MIDIOUT2 (VQ-1)"},  // the other direction's decoration stays
      {"MIDIIN2 VQ-1", in, false, "MIDIIN2 VQ-1"},        // no parentheses: a name of its own
      {"Keys In", in, false, "Keys"},
      {"Keys Out", out, false, "Keys"},
      {"Keys Input", in, false, "Keys"},
      {"Keys OUTPUT", out, false, "Keys"},
      {"Keys In", out, false, "Keys In"},
      {"minilogue xd _ MIDI IN", in, false, "minilogue xd"},
      {"minilogue xd", out, false, "minilogue xd"},
      {"USB Uno MIDI Out", out, false, "USB Uno"},
      {"MIDI In", in, false, "MIDI"},  // nothing but decorations: the MIDI stays
      {"In", in, false, ""},
      {"MIDISPORT 4x4 In A (1)", in, false, "MIDISPORT 4x4 A (1)"},
      {"MIDISPORT 4x4 In A (1)", in, true, "MIDISPORT 4x4 A"},
      {"USB MIDI (2)", out, true, "USB MIDI"},
      {"(2)", out, true, "(2)"},
      {"2- UM-ONE", in, true, "2- UM-ONE"},  // Windows' own prefix tells two of a kind apart
      {"Plug In Box", out, false, "Plug In Box"},
      {"  Spaced   In  ", in, false, "Spaced"},
      {"", in, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(undecoratedPortName(c.name, c.direction, c.withoutNumber), c.undecorated)
        << '"' << c.name << '"' << (c.direction == in ? " in" : " out") << (c.withoutNumber ? " without number" : "");
  }
}

// Each case: the in and out names Windows shows, and the pairs as
// "name=inId/outId" in the listing's order (-1: none).
TEST(WinMmPorts, PairsAnInterfacesInAndOutOnce) {
  const auto pairsOf = [](const std::vector<std::string>& ins, const std::vector<std::string>& outs) {
    std::string text;
    for (const auto& pair : pairPorts(ins, outs)) {
      text +=
          (text.empty() ? "" : ", ") + pair.name + "=" + std::to_string(pair.inId) + "/" + std::to_string(pair.outId);
    }
    return text;
  };
  const struct {
    std::vector<std::string> ins;
    std::vector<std::string> outs;
    const char* pairs;
  } cases[] = {
      {{"2- UM-ONE", "UM-ONE", "Keys In"},
       {"Microsoft GS Wavetable Synth", "UM-ONE", "2- UM-ONE"},
       "Microsoft GS Wavetable Synth=-1/0, UM-ONE=1/1, 2- UM-ONE=0/2, Keys In=2/-1"},
      {{"MIDIIN2 (VQ-1)"},
       {"Microsoft GS Wavetable Synth", "MIDIOUT2 (VQ-1)"},
       "Microsoft GS Wavetable Synth=-1/0, VQ-1=0/1"},
      {{"minilogue xd _ MIDI IN"}, {"minilogue xd"}, "minilogue xd=0/0"},
      {{"MIDISPORT 4x4 In A (1)", "MIDISPORT 4x4 In B (1)"},
       {"MIDISPORT 4x4 Out B (1)", "MIDISPORT 4x4 Out A (1)"},
       "MIDISPORT 4x4 B (1)=1/0, MIDISPORT 4x4 A (1)=0/1"},
      // A trailing number set aside only when nothing pairs without it.
      {{"USB MIDI (1)"}, {"USB MIDI"}, "USB MIDI=0/0"},
      // The k-th of a name with the k-th: two interfaces of one kind.
      {{"Twin In", "Twin In"}, {"Twin Out", "Twin Out"}, "Twin=0/0, Twin=1/1"},
      // The exact name first: "Keys" pairs with "Keys", not with "Keys In".
      {{"Keys In", "Keys"}, {"Keys"}, "Keys=1/0, Keys In=0/-1"},
      {{"keys in"}, {"KEYS OUT"}, "KEYS=0/0"},
      // A port whose name could not be read pairs with none.
      {{""}, {""}, "=-1/0, =0/-1"},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    std::string ins;
    for (const auto& name : c.ins) ins += "'" + name + "' ";
    EXPECT_EQ(pairsOf(c.ins, c.outs), c.pairs) << "in: " << ins;
  }
  const auto pair = pairPorts({"MIDIIN2 (VQ-1)"}, {"MIDIOUT2 (VQ-1)"}).at(0);
  EXPECT_EQ(pair.inName, "MIDIIN2 (VQ-1)");
  EXPECT_EQ(pair.outName, "MIDIOUT2 (VQ-1)");
}

TEST(WinMmPorts, ADeviceIsItsNameAPortsNameOrItsNumber) {
  const auto pairs =
      pairPorts({"UM-ONE", "Twin", "Twin", "3", "MIDIIN2 (VQ-1)"}, {"UM-ONE", "Twin", "Twin", "3", "MIDIOUT2 (VQ-1)"});
  const struct {
    const char* device;
    int found;  // the pair's index, -1 for none
    bool several;
  } cases[] = {
      {"UM-ONE", 0, false},
      {"um-one", -1, false},
      {"UM-ONE ", -1, false},
      {"UM", -1, false},
      {"1", 0, false},
      {"2", 1, false},
      {"3", 3, false} /* the name first */,
      {"4", 3, false},
      {"5", 4, false},
      {"6", -1, false},
      {"0", -1, false},
      {"01", -1, false},
      {"-1", -1, false},
      {"Twin", -1, true},
      {"VQ-1", 4, false},
      {"MIDIIN2 (VQ-1)", 4, false},
      {"MIDIOUT2 (VQ-1)", 4, false},
      {"vq-1", -1, false},
      {"", -1, false},
  };
  for (const auto& c : cases) {
    bool several = false;
    const auto pair = findPortPair(pairs, c.device, &several);
    EXPECT_EQ(several, c.several) << '"' << c.device << '"';
    if (c.found < 0) {
      EXPECT_FALSE(pair.has_value()) << '"' << c.device << '"';
    } else {
      ASSERT_TRUE(pair.has_value()) << '"' << c.device << '"';
      EXPECT_EQ(pair->outId, pairs[static_cast<std::size_t>(c.found)].outId) << '"' << c.device << '"';
    }
  }
}

// Once the interface a link had is back, it is looked for by its name:
// a number may be another interface's by then.
TEST(WinMmPorts, TheInterfaceALinkHadIsFoundAgainByItsNameAlone) {
  const auto pairs = pairPorts({"UM-ONE", "Twin", "Twin", "Keys", "MIDIIN2 (VQ-1)"},
                               {"UM-ONE", "Twin", "Twin", "Keys", "MIDIOUT2 (VQ-1)"});
  ASSERT_TRUE(findPortPair(pairs, "3").has_value()) << "a number as the user gives it";
  const struct {
    const char* name;
    int found;  // the pair's index, -1 for none
    bool several;
  } cases[] = {
      {"UM-ONE", 0, false},         {"Keys", 3, false}, {"VQ-1", 4, false},
      {"MIDIIN2 (VQ-1)", 4, false}, {"3", -1, false},    // the pair that was named "3" has not come back
      {"um-one", -1, false},        {"Twin", -1, true},  // either could be another
  };
  for (const auto& c : cases) {
    bool several = false;
    const auto pair = findPortPairNamed(pairs, c.name, &several);
    EXPECT_EQ(several, c.several) << '"' << c.name << '"';
    EXPECT_EQ(pair ? pair->outId : -1, c.found < 0 ? -1 : pairs[static_cast<std::size_t>(c.found)].outId)
        << '"' << c.name << '"';
  }
}

TEST(WinMmPorts, APortIsItsExactNameOrItsNumber) {
  const std::vector<std::string> names = {"MIDIIN2 (VQ-1)", "Twin", "Twin", "2"};
  const struct {
    const char* port;
    int id;  // -1 for none
    bool several;
  } cases[] = {
      {"MIDIIN2 (VQ-1)", 0, false},
      {"1", 0, false},
      {"2", 3, false} /* the name first */,
      {"3", 2, false},
      {"5", -1, false},
      {"VQ-1", -1, false},
      {"Twin", -1, true},
      {"", -1, false},
  };
  for (const auto& c : cases) {
    bool several = false;
    const auto id = findPort(names, c.port, &several);
    EXPECT_EQ(id.value_or(-1), c.id) << '"' << c.port << '"';
    EXPECT_EQ(several, c.several) << '"' << c.port << '"';
  }
  // Once the ports are back, by their names alone.
  EXPECT_EQ(findPort(names, "3", nullptr, true), std::nullopt);
  EXPECT_EQ(findPort(names, "2", nullptr, true), 3);
  EXPECT_EQ(findPort(names, "MIDIIN2 (VQ-1)", nullptr, true), 0);
}

TEST(WinMmPorts, TheListingNumbersPairsAndEachDirectionsPorts) {
  const auto pairs = pairPorts({"MIDIIN2 (VQ-1)", "Keys In"}, {"Microsoft GS Wavetable Synth", "MIDIOUT2 (VQ-1)"});
  EXPECT_EQ(portPairLines(pairs),
            "  1  Microsoft GS Wavetable Synth  MIDI OUT only: the K1 cannot answer\n"
            "  2  VQ-1                          MIDI IN and OUT\n"
            "  3  Keys In                       MIDI IN only: nothing reaches the K1\n");
  EXPECT_EQ(portLines({"MIDIIN2 (VQ-1)", "Keys In"}, in),
            "MIDI IN ports, for --midi-in:\n"
            "  1  MIDIIN2 (VQ-1)\n"
            "  2  Keys In\n");
  std::vector<std::string> ten(10, "Port");
  ten[9] = "";
  const std::string lines = portLines(ten, out);
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1), "MIDI OUT ports, for --midi-out:\n");
  EXPECT_NE(lines.find("\n   1  Port\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\n  10  (no name: Windows could not say)\n"), std::string::npos) << lines;
  EXPECT_EQ(portLines({}, in), "");
}

}  // namespace
}  // namespace vorquill
