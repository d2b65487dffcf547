// The names both programs take for a MIDI link on POSIX, and the link to a
// device file that went away.
#include "host/midi_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "host/midi_platform.h"
#include "host/posix/midi/alsa_names.h"
#include "host/posix/midi/posix_midi_link.h"
#include "host/posix/steady_clock.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/pty_k1.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "vorquill/options.h"

namespace vorquill {
namespace {

// Checks how the text a user gives for a MIDI link becomes a link, or a refusal with a useful
// message. The earlier tests feed tables of names to the parser and the ALSA hint, some against a
// made-up proc tree so that the machine's own sound cards do not matter. The later ones open links
// and send a record with sendSingle, reading the result from a K1 on a pseudo-terminal. A manual
// clock serves where no far end has to answer, and the steady clock where one answers in real
// time.
TEST(MidiLinkNames, EveryNameInTheTablesReadsBackAsItself) {
  for (const auto& entry : platform::midiDeviceNames()) {
    SCOPED_TRACE(entry.name);
    const auto choice = parseMidiDevice(entry.name);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->name, entry.name);
    EXPECT_EQ(choice->backend, MidiBackend::directPorts);
    // The line break and two spaces before the name and the space after it make this a whole-name
    // match: a search for "sim" is not satisfied by the line for "sim:protect".
    EXPECT_NE(midiDeviceHelp().find("\n  " + entry.name + " "), std::string::npos);
  }
  for (const auto& entry : simulatedK1Names()) {
    SCOPED_TRACE(entry.name);
    // parseMidiDevice gives nothing for these names although openMidiLink accepts them, so an
    // empty result alone does not mean that a name is unknown.
    EXPECT_FALSE(parseMidiDevice(entry.name).has_value()) << "a simulated K1, on every platform";
    EXPECT_NE(midiDeviceHelp().find("\n  " + entry.name + " "), std::string::npos);
  }
  EXPECT_NE(usageText().find(midiDeviceHelp()), std::string::npos);
  EXPECT_NE(usageText().find("VORQUILL_MIDI"), std::string::npos);
}

TEST(MidiLinkNames, SimulatedModes) {
  // Expected K1 settings for each name. With answers false the K1's MIDI OUT is unconnected: it
  // still takes a dump, but no reply comes back.
  struct Case {
    const char* name;
    bool protect;
    bool card;
    bool answers;
  };
  const Case cases[] = {{"sim", false, true, true},
                        {"sim:protect", true, true, true},
                        {"sim:nocard", false, false, true},
                        {"sim:silent", false, true, false}};
  testing::ManualClock clock;
  for (const auto& c : cases) {
    const auto link = openMidiLink(c.name, clock);
    // Casting the pointer gives null for another type, so the assertion reports it instead of an
    // exception. Both raw pointers point into the link and hold only while it lives, one turn of
    // the loop.
    auto* emulation = dynamic_cast<Mpu401Emulation*>(link.get());
    ASSERT_NE(emulation, nullptr) << c.name;
    auto* k1 = dynamic_cast<SimulatedK1*>(&emulation->stream());
    ASSERT_NE(k1, nullptr) << c.name;
    const K1Settings& settings = k1->k1().settings();
    EXPECT_EQ(settings.channel, 1) << c.name;
    EXPECT_EQ(settings.memoryProtect, c.protect) << c.name;
    EXPECT_EQ(settings.cardInserted, c.card) << c.name;
    EXPECT_EQ(settings.midiOutConnected, c.answers) << c.name;
  }
}

TEST(MidiLinkNames, DeviceFiles) {
  const struct {
    const char* name;
    const char* path;
    std::optional<int> subdevice;
  } cases[] = {
      {"hw:1,0", "/dev/snd/midiC1D0", std::nullopt},
      {"hw:0,12", "/dev/snd/midiC0D12", std::nullopt},
      {"hw:2", "/dev/snd/midiC2D0", std::nullopt},
      {"hw:01,0", "/dev/snd/midiC1D0", std::nullopt},
      // amidi -l's form: subdevice 0 is what the device file gives while it is free.
      {"hw:1,0,0", "/dev/snd/midiC1D0", 0},
      {"hw:1,0,2", "/dev/snd/midiC1D0", 2},
      {"/dev/midi1", "/dev/midi1", std::nullopt},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", std::nullopt},
      {"./sim", "./sim", std::nullopt},  // a path, though it ends in a name
  };
  // The name stays as typed while the path is normalised: "hw:01,0" keeps its name but leads to
  // midiC1D0, and "hw:2" takes device 0. An unset subdevice differs from 0: "hw:1,0" leaves it
  // open, "hw:1,0,0" asks for subdevice 0.
  for (const auto& c : cases) {
    const auto choice = parseMidiDevice(c.name);
    ASSERT_TRUE(choice.has_value()) << c.name;
    EXPECT_EQ(choice->backend, MidiBackend::deviceFile) << c.name;
    EXPECT_EQ(choice->name, c.name);
    EXPECT_EQ(choice->path, c.path) << c.name;
    EXPECT_EQ(choice->subdevice, c.subdevice) << c.name;
    // The control device is filled in only when a subdevice is named. One literal is enough
    // because both such cases are on card 1.
    EXPECT_EQ(choice->controlPath, c.subdevice ? "/dev/snd/controlC1" : "") << c.name;
  }
}

TEST(MidiLinkNames, CardsByTheirIdAsProcAsoundCardsNamesThem) {
  testing::TempDir proc;
  std::filesystem::create_directories(proc.path() / "asound");
  // The numbers are out of order and have gaps, so a card's number must be read from its line, not
  // counted: Virtual_2 is the third entry but card 12. Ids are padded to 15 characters within the
  // brackets, which FifteenLetters1 fills completely, and the indented second lines are no cards.
  proc.write("asound/cards",
             " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
             "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
             " 1 [UMONE          ]: USB-Audio - UM-ONE\n"
             "                      Roland UM-ONE at usb-0000:00:14.0-2, full speed\n"
             "12 [Virtual_2      ]: VirMIDI - Virtual MIDI\n"
             "                      Virtual MIDI Card 1\n"
             " 3 [FifteenLetters1]: USB-Audio - an id that fills its brackets\n"
             "                      Fifteen Letters at usb-0000:00:14.0-3, full speed\n");
  const struct {
    const char* name;
    const char* path;
    std::optional<int> subdevice;
  } cases[] = {
      {"hw:UMONE,0", "/d/snd/midiC1D0", std::nullopt},
      {"hw:UMONE", "/d/snd/midiC1D0", std::nullopt},
      {"hw:UMONE,0,0", "/d/snd/midiC1D0", 0},
      {"hw:Virtual_2,3", "/d/snd/midiC12D3", std::nullopt},
      {"hw:PCH,1,4", "/d/snd/midiC0D1", 4},
      {"hw:FifteenLetters1,0", "/d/snd/midiC3D0", std::nullopt},
  };
  for (const auto& c : cases) {
    // "/d" takes the place of /dev and the temporary directory that of /proc, so no real device or
    // card is consulted.
    const auto choice = parseMidiDevice(c.name, "/d", proc.path().string());
    ASSERT_TRUE(choice.has_value()) << c.name;
    EXPECT_EQ(choice->path, c.path) << c.name;
    EXPECT_EQ(choice->subdevice, c.subdevice) << c.name;
  }
  EXPECT_EQ(parseMidiDevice("hw:PCH,1,4", "/d", proc.path().string())->controlPath, "/d/snd/controlC0");

  // Ids are matched as ALSA writes them, case and all.
  const auto refusal = [&](const std::string& name, const std::string& procRoot) {
    // Yields the message, or "accepted" when nothing is thrown, so one comparison covers both
    // outcomes. A well-formed name with an unknown card id throws, whereas a malformed name makes
    // parseMidiDevice return nothing.
    try {
      parseMidiDevice(name, "/d", procRoot);
    } catch (const MidiLinkError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  // The cards are listed in the order of the file, so 12 comes before 3.
  EXPECT_EQ(refusal("hw:umone,0", proc.path().string()),
            "unknown MIDI device \"hw:umone,0\": no sound card has the id \"umone\" (cards: 0 PCH, 1 UMONE, 12 "
            "Virtual_2, 3 FifteenLetters1); 'vorquill --list-midi' shows the devices found");
  // The path "none" does not exist: a missing cards file counts as having no cards and is not an
  // error of its own.
  EXPECT_EQ(refusal("hw:UMONE,0", proc.file("none")),
            "unknown MIDI device \"hw:UMONE,0\": no sound card has the id \"UMONE\" (no sound card found); "
            "'vorquill --list-midi' shows the devices found");
}

// What aconnect -l and a desktop show of an interface, "20:0" and "UM-ONE",
// are names --midi could take: the hint names the port as --list-midi does.
TEST(MidiLinkNames, ASequencerAddressOrAnInterfacesNameGetsItsPortsHwName) {
  testing::TempDir proc;
  // Card 0 gets no directory, which makes it a card without a raw MIDI port.
  std::filesystem::create_directories(proc.path() / "asound" / "card1");
  std::filesystem::create_directories(proc.path() / "asound" / "card2");
  proc.write("asound/cards",
             " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
             "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
             " 1 [UMONE          ]: USB-Audio - UM-ONE\n"
             "                      Roland UM-ONE at usb-0000:00:14.0-2, full speed\n"
             " 2 [UM2            ]: USB-Audio - UM-2\n"
             "                      Roland UM-2 at usb-0000:00:14.0-3, full speed\n");
  // The first line is the port's name, and the numbered Output and Input headings show its
  // subdevices. UM-ONE has one of each, so its hint stops at the device; UM-2 below has two, so a
  // sequencer address there also needs the subdevice.
  proc.write("asound/card1/midi0", "UM-ONE MIDI 1\n\nOutput 0\n  Tx bytes     : 0\nInput 0\n  Rx bytes     : 0\n");
  proc.write("asound/card2/midi0",
             "UM-2 MIDI 1\n\nOutput 0\n  Tx bytes     : 0\nOutput 1\n  Tx bytes     : 0\nInput 0\n  Rx bytes     : "
             "0\nInput 1\n  Rx bytes     : 0\n");
  const std::string sequencer = "that is an ALSA sequencer address, and --midi takes ALSA's raw MIDI ports";
  // For "24:1", client 24 is 16 + 4 * 2, so card 2, and port 1 is 32 * 0 + 1, so device 0 and
  // subdevice 1: hw:UM2,0,1. An address that leads to no listed port still gets the general
  // advice. Other names are matched whole and without regard to case against the interface's name,
  // the card's id or the port's name, so "UM" gets no hint.
  const struct {
    const char* name;
    std::string hint;
  } cases[] = {
      // Card N's ports are sequencer client 16 + 4 N, device D subdevice S its port 32 D + S.
      {"20:0", sequencer + ": the port behind it is hw:UMONE,0 (card 1, UM-ONE)"},
      {"24:1", sequencer + ": the port behind it is hw:UM2,0,1 (card 2, UM-2)"},
      {"24:0", sequencer + ": the port behind it is hw:UM2,0,0 (card 2, UM-2)"},  // one of two
      {"20:32", sequencer + ", by their hw: names"},                              // no device 1
      {"28:0", sequencer + ", by their hw: names"},                               // no card 3
      {"14:0", sequencer + ", by their hw: names"},                               // Midi Through
      {"129:0", sequencer + ", by their hw: names"},                              // a program's port
      {"UM-ONE", "the raw MIDI port of that name is hw:UMONE,0 (card 1, UM-ONE)"},
      {"um-one", "the raw MIDI port of that name is hw:UMONE,0 (card 1, UM-ONE)"},
      {"UMONE", "the raw MIDI port of that name is hw:UMONE,0 (card 1, UM-ONE)"},
      {"UM-2 MIDI 1", "the raw MIDI port of that name is hw:UM2,0 (card 2, UM-2)"},
      {"UM", ""},
      {"HDA Intel PCH", ""},  // a card without a raw MIDI port
      {"Scarlett", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(alsaNameHint(c.name, proc.path().string()), c.hint) << c.name;
  // Without a proc tree an address is still recognised by its form, but a plain name has nothing
  // to be matched against and gets an empty hint.
  EXPECT_EQ(alsaNameHint("20:0", proc.file("none")), sequencer + ", by their hw: names");
  EXPECT_EQ(alsaNameHint("UM-ONE", proc.file("none")), "");
}

TEST(MidiLinkNames, RejectsWhatIsNoName) {
  testing::ManualClock clock;
  // Case counts and blanks are not trimmed. The hw: forms fail on a missing card or device, a
  // sign, a fourth number, a non-numeric subdevice, card number 1000, an id starting with an
  // underscore and one of 17 characters. These are refused for their form, so the message is the
  // general one and does not list the cards.
  for (const char* name : {"SIM",        "Sim",      "sim:Protect", "sim:bogus", "sim:",
                           "sim ",       " sim",     "PORTS",       "port",      "simulated",
                           "HW:1,0",     "hw:",      "hw:1,",       "hw:,0",     "hw:-1,0",
                           "hw:1,0,0,0", "hw:1,0,x", "hw:1000,0",   "hw:_a,0",   "hw:UMONE_is_too_long,0",
                           "midi1",      ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parseMidiDevice(name).has_value());
    try {
      openMidiLink(name, clock);
      // Reached only if the link opened, since openMidiLink has to throw.
      ADD_FAILURE() << "opened";
    } catch (const MidiLinkError& error) {
      // The right side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(error.what(), "unknown MIDI device \"" + std::string(name) +
                                  "\"; use one of sim, sim:protect, sim:nocard, sim:silent, ports, "
                                  "hw:CARD,DEVICE[,SUBDEVICE] or a device path such as /dev/midi1; 'vorquill "
                                  "--list-midi' shows the devices found");
    }
  }
}

TEST(MidiLinkNames, HwNamesOpenTheirDeviceFile) {
  testing::ManualClock clock;
  try {
    openMidiLink("hw:97,3", clock);
    ADD_FAILURE() << "opened";
  } catch (const MidiLinkError& error) {
    // Only the beginning is compared, because what follows the colon is the reason for the failure
    // and may differ between machines.
    EXPECT_EQ(std::string(error.what()).rfind("cannot open MIDI device \"hw:97,3\" (/dev/snd/midiC97D3): ", 0), 0u)
        << error.what();
  }
}

TEST(MidiDeviceLink, APseudoTerminalWhoseFarEndWentAwayIsNotOpenedAgain) {
  // Pseudo-terminal numbers go to whichever program asks next: once the far
  // end has gone, the path the link opened may lead to another program's
  // terminal.
  testing::TempDir dir;
  // The link is opened through a symbolic link, so the same path can later lead to another
  // terminal, as a reused pseudo-terminal number would.
  const std::string path = dir.file("interface");
  // Held by pointer so that the far end can be destroyed in the middle of the test.
  auto first = std::make_unique<testing::PtyK1>();
  ASSERT_EQ(::symlink(first->slavePath().c_str(), path.c_str()), 0);
  SteadyClock clock;
  const auto link = openMidiLink(path, clock);
  const Bytes record = testing::fixtureRecord("Reborn");
  const auto send = [&] {
    // Gives the link its chance to reopen before each send, so the test covers both a device that
    // is still there and one that has gone.
    link->reopenIfGone();
    return sendSingle(*link, clock, record, Destination{1, 5}, nullptr);
  };
  EXPECT_EQ(send().replyCode, sysex::kWriteComplete);
  EXPECT_EQ(send().replyCode, sysex::kWriteComplete) << "a live device is kept";
  // Programs count from 0, so 5 here is the slot named in the Destination above.
  EXPECT_EQ(first->single(5), record);

  // The far end has to be gone before the path is turned to the stranger; otherwise the link would
  // still have a live device and no reason to consider the path.
  first.reset();
  testing::PtyPair stranger;
  // symlink() fails on a name that exists, so the old one is removed first.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(stranger.path.c_str(), path.c_str()), 0);
  // Taken before the next send, because setting up a terminal for MIDI would change its settings
  // even if no byte were written.
  const std::string before = stranger.settings();
  // A device that is gone shows up as a timeout in the outcome, not as an exception from
  // reopenIfGone or sendSingle.
  EXPECT_TRUE(send().interfaceTimedOut);
  EXPECT_TRUE(send().interfaceTimedOut) << "asked again at the next send: still gone";
  EXPECT_EQ(stranger.written(), "") << "nothing written into another program's terminal";
  EXPECT_EQ(stranger.settings(), before) << "nothing set on it";
}

// --midi-in and --midi-out: the K1's answers read from one device, the
// dumps written to another.
TEST(MidiDeviceLink, MidiInAndMidiOutMayBeTwoDevices) {
  testing::PtyK1::Options options;
  options.answersThroughAnotherPty = true;
  testing::PtyK1 k1(options);
  SteadyClock clock;
  // The K1's answers leave through answerSlavePath, so that is the link's MIDI IN, and slavePath,
  // where it listens, is the MIDI OUT. The first member stays empty because no single --midi
  // device is given.
  const auto link = openChosenMidiLink(MidiChoice{std::nullopt, k1.answerSlavePath(), k1.slavePath()}, nullptr, clock);
  const Bytes record = testing::fixtureRecord("Two ways");
  const SendOutcome sent = sendSingle(*link, clock, record, Destination{1, 5}, nullptr);
  EXPECT_FALSE(sent.interfaceTimedOut);
  // This code can arrive only through the first device, while the stored record below shows that
  // the dump went out through the second.
  EXPECT_EQ(sent.replyCode, sysex::kWriteComplete);
  EXPECT_EQ(k1.single(5), record);
}

TEST(MidiDeviceLink, MidiInAndMidiOutTakeDevicesOnly) {
  testing::ManualClock clock;
  // Each row pairs a well-formed device path with a name that cannot serve as one side of a link.
  // The message has to be about that name, whichever side it is on and whether or not /dev/midi1
  // exists, so both names must be judged before a device is opened. The last row also names the
  // side, and its advice leaves out sim and ports, which are refused here.
  const struct {
    const char* in;
    const char* out;
    const char* message;
  } cases[] = {
      {"ports", "/dev/midi1",
       "\"ports\" is one MPU-401, its MIDI IN and OUT both: give it with --midi ports, not with --midi-in and "
       "--midi-out"},
      {"sim", "/dev/midi1",
       "the simulated K1 \"sim\" is both ends of a link: give it with --midi sim, not with --midi-in and --midi-out"},
      {"/dev/midi1", "sim:protect",
       "the simulated K1 \"sim:protect\" is both ends of a link: give it with --midi sim:protect, not with --midi-in "
       "and --midi-out"},
      {"/dev/midi1", "UM-ONE",
       "unknown MIDI device \"UM-ONE\" for MIDI OUT; use hw:CARD,DEVICE[,SUBDEVICE] or a device path such as "
       "/dev/midi1; 'vorquill --list-midi' shows the devices found"},
  };
  for (const auto& c : cases) {
    try {
      openChosenMidiLink(MidiChoice{std::nullopt, std::string(c.in), std::string(c.out)}, nullptr, clock);
      ADD_FAILURE() << c.in << " " << c.out << ": opened";
    } catch (const MidiLinkError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace vorquill
