/*
 * Feeds SysEx dumps and MIDI files to readSysex and checks which singles and multis come out,
 * where they are placed, and which notices explain what was skipped, lost or kept in spite of a
 * fault. Most inputs are put together in memory and then cut or altered at a computed byte, so the
 * expected offsets and counts follow from the dump layout. That layout is 8 header bytes, then
 * records of 87 bytes (single) or 75 (multi), each with a checksum byte after it, then F7: 97
 * bytes for one single, 2825 for a block of 32, 2441 for a multi block. Small helpers reduce the
 * results to names and joined text, and no test leaves state for another.
 */
#include "librarian/import/sysex_input.h"

#include <gtest/gtest.h>

#include <map>

#include "k1/location.h"
#include "librarian/import/dump_file.h"
#include "librarian/import_fixtures.h"
#include "support/k1_dumps.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using tool::Notice;
using tool::readSysex;

// The name is the first ten bytes of the record, filled up with blanks, so expected names are
// written with their trailing blanks.
Bytes nameOf(const tool::FoundSingle& single) { return single.record.substr(0, 10); }

// Keeps the order of found.singles, so one comparison checks the count, the names and the order
// together.
std::vector<Bytes> namesOf(const tool::SysexContents& found) {
  std::vector<Bytes> names;
  for (const auto& single : found.singles) names.push_back(nameOf(single));
  return names;
}

// Each line ends in a newline, which lets a test search for the end of a notice as well: ";
// kept\n" matches only where nothing follows "kept".
std::string allLines(const std::vector<Notice>& lines) {
  std::string text;
  for (const Notice& line : lines) text += line.text + "\n";
  return text;
}

// An unknown name marks the test as failed but does not stop it: the caller goes on with empty
// bytes and may report further failures that stem from the missing fixture.
Bytes fixture(const std::string& name) {
  for (const ImportFixture& f : importFixtures()) {
    if (f.name == name) return f.contents;
  }
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

TEST(ReadSysex, RealDumpsFromK1s) {
  // Files with one single give the same code and name as first and last. The blocks check both
  // ends, so a shift by one record or a wrong bank letter would show.
  const struct {
    const char* file;
    std::size_t singles;
    const char* firstCode;
    const char* firstName;
    const char* lastCode;
    const char* lastName;
  } cases[] = {
      {"knobkraft-single-IA1-fretless1.syx", 1, "IA1", "Fretless 1", "IA1", "Fretless 1"},
      {"knobkraft-single-IA2-fretless2.syx", 1, "IA2", "Fretless 2", "IA2", "Fretless 2"},
      {"edisyn-single-iD8-rimsnare.syx", 1, "iD8", "Rim+Snare ", "iD8", "Rim+Snare "},
      {"edisyn-single-IA1-initpatch.syx", 1, "IA1", "Init Patch", "IA1", "Init Patch"},
      // Card blocks: ss 01 gives E and e.
      {"knobkraft-block-card-kk00-singles.syx", 32, "EA1", "Peace     ", "ED8", "Gated K&Sn"},
      {"knobkraft-block-card-kk20-singles.syx", 32, "eA1", "Airy      ", "eD8", "Slapback  "},
  };
  for (const auto& c : cases) {
    const auto contents = k1TestFile(c.file);
    // The contents are dereferenced right after this, so the check has to stay ahead of readSysex.
    VORQUILL_NEEDS_K1_TESTDATA(contents);
    const tool::SysexContents found = readSysex(*contents);
    // This must stop the test on a mismatch, because front() and back() below need at least one
    // single.
    ASSERT_EQ(found.singles.size(), c.singles) << c.file;
    EXPECT_TRUE(found.notices.empty()) << c.file << ": " << allLines(found.notices.lines());
    EXPECT_EQ(formatLocation(found.singles.front().location), c.firstCode) << c.file;
    EXPECT_EQ(nameOf(found.singles.front()), c.firstName) << c.file;
    EXPECT_EQ(formatLocation(found.singles.back().location), c.lastCode) << c.file;
    EXPECT_EQ(nameOf(found.singles.back()), c.lastName) << c.file;
    // The first record begins after the 8 header bytes and runs for 87, so the checksum at index
    // 95 is not part of it.
    EXPECT_EQ(found.singles.front().record, contents->substr(8, 87)) << c.file << ": the data bytes unchanged";
  }
}

TEST(ReadSysex, RealMultiDumpsAreSkippedWithANote) {
  for (const char* file : {"knobkraft-block-card-multis.syx", "edisyn-multi-D8-initmulti.syx"}) {
    const auto contents = k1TestFile(file);
    VORQUILL_NEEDS_K1_TESTDATA(contents);
    const tool::SysexContents found = readSysex(*contents);
    EXPECT_TRUE(found.singles.empty()) << file;
    const auto lines = found.notices.lines();
    // A block of 32 multis gives one note for the whole dump, not one for each record; lines[0]
    // below also relies on this assertion.
    ASSERT_EQ(lines.size(), 1u) << file;
    EXPECT_EQ(lines[0].kind, Notice::Kind::note) << file;
    EXPECT_NE(lines[0].text.find("multi"), std::string::npos) << lines[0].text;
  }
}

TEST(ReadSysex, EveryRecordTakesTheRealMultisToo) {
  const struct {
    const char* file;
    std::size_t multis;
    const char* firstCode;
    const char* firstName;
  } cases[] = {
      {"knobkraft-block-card-multis.syx", 32, "EMA1", "MINISERIES"},
      {"edisyn-multi-D8-initmulti.syx", 1, "MD8", "INIT MULTI"},
  };
  for (const auto& c : cases) {
    const auto contents = k1TestFile(c.file);
    VORQUILL_NEEDS_K1_TESTDATA(contents);
    tool::ImportRules rules;
    // With this rule multis are collected in their own list, and the note about skipping them,
    // which the same files give under the default rules, disappears.
    rules.everyRecord = true;
    const tool::SysexContents found = readSysex(*contents, rules);
    EXPECT_TRUE(found.singles.empty()) << c.file;
    EXPECT_TRUE(found.notices.empty()) << c.file << ": " << allLines(found.notices.lines());
    ASSERT_EQ(found.multis.size(), c.multis) << c.file;
    EXPECT_EQ(formatMultiLocation(found.multis.front().location), c.firstCode) << c.file;
    EXPECT_EQ(found.multis.front().record.substr(0, 10), c.firstName) << c.file;
    // A multi has the same 8-byte header but only 75 data bytes, so its checksum is at index 83
    // and is left out here.
    EXPECT_EQ(found.multis.front().record, contents->substr(8, 75)) << c.file;
  }
}

TEST(ReadSysex, EveryRecordKeepsWhatASendWouldLeaveOutWithAWarning) {
  // Slot numbers count from 0 while codes count from 1, so slot 3 is reported as IA4.
  Bytes wrong = oneSingleDump(k1Record("Wrong"), 3);
  // Index 95 is the checksum: 8 header bytes plus 87 data bytes. Flipping one bit makes it wrong
  // whatever its value was, and leaves the record itself intact.
  wrong[95] ^= 0x01;
  Bytes highRecord = k1Record("High");
  // Changed before the dump is built, so the checksum covers the altered byte and the high byte is
  // the only fault reported for this dump.
  highRecord[40] = static_cast<char>(0x90);
  const Bytes high = oneSingleDump(highRecord, 4);
  Bytes control = k1Record("Ctl");
  control[1] = '\x07';
  // 70 is 0x40 + 6: multis start at 0x40, so 6 is the seventh slot, and the stamp 1 selects the
  // card.
  const Bytes multi = sysex::oneMultiDump(Bytes(75, '\x20'), 1, 70, 1);  // EMA7
  // A multi block cut off after its second record by the next message.
  const Bytes cutMulti =
      sysex::blockDump(std::vector<Bytes>(32, Bytes(75, 'm')), 0, 0x40, 1).substr(0, 8 + 2 * 76 + 10);
  // The order fixes the offsets checked below: three singles of 97 bytes put the multi at 291, and
  // its 85 bytes put the cut block at 376.
  const Bytes contents =
      wrong + high + oneSingleDump(control, 5) + multi + cutMulti + oneSingleDump(k1Record("Last"), 6);
  tool::ImportRules rules;
  rules.everyRecord = true;
  const tool::SysexContents found = readSysex(contents, rules);
  // Singles keep their file order although multis stand between them. In the third name the escape
  // ends at the letter l, which is no hex digit, so the string is C, 0x07, l and seven blanks.
  EXPECT_EQ(namesOf(found), (std::vector<Bytes>{"Wrong     ", "High      ", Bytes("C\x07l       "), "Last      "}));
  EXPECT_EQ(found.singles[1].record[40], static_cast<char>(0x90)) << "kept as it stands";
  // One multi comes from its own dump and two are the whole records of the cut block, 8 + 2 * 76 =
  // 160 of its 170 bytes; the ten bytes left over belong to record 3.
  ASSERT_EQ(found.multis.size(), 3u);
  EXPECT_EQ(formatMultiLocation(found.multis[0].location), "EMA7");
  EXPECT_EQ(found.multis[0].offset, 3 * 97u);
  EXPECT_EQ(formatMultiLocation(found.multis[2].location), "MA2");
  // recordNo counts from 1 within its block, so the last multi is record 2 although its index in
  // the list is also 2.
  EXPECT_EQ(found.multis[2].recordNo, 2);
  const std::string lines = allLines(found.notices.lines());
  // Only the cut block loses records and counts as a problem. The wrong checksum and the high byte
  // are reported too, but as lesser notices, since their records are kept.
  EXPECT_EQ(found.notices.count(Notice::Kind::problem), 1) << lines;
  EXPECT_NE(lines.find("one-program single dump at offset 0 (IA4) 'Wrong     ': the checksum byte is"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("(IA5) 'High      ': byte 40 of the record is 0x90, which is no MIDI data byte; kept\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("multi block dump at offset 376 is cut off after 170 bytes of the 2441 it needs by the next "
                       "message; records 1 to 2 are whole and kept, records 3 to 32 are lost"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("control byte"), std::string::npos) << "the sheet shows such a name safely: " << lines;
  EXPECT_EQ(readSysex(contents).multis.size(), 0u) << "taken only when asked for";
}

TEST(ReadSysex, AnyMixOfMessagesInFileOrder) {
  const Bytes identityAnswer = byteString({0xF0, 0x40, 0x00, 0x61, 0x00, 0x03, 0xF7});
  // Slot 127 stands for memory 1 with kk 63, the card's last single, which is also where the
  // block's record 32 lies. Both are kept: readSysex does not merge two singles that name the same
  // slot.
  const Bytes contents = oneSingleDump(k1Record("First"), 5) + identityAnswer +
                         singleBlockDump(blockRecords("B"), 1, 0x20, 16) + oneSingleDump(k1Record("Last"), 127, 2);
  const tool::SysexContents found = readSysex(contents);
  ASSERT_EQ(found.singles.size(), 34u);
  EXPECT_EQ(nameOf(found.singles[0]), "First     ");
  EXPECT_EQ(formatLocation(found.singles[0].location), "IA6");
  EXPECT_EQ(nameOf(found.singles[1]), "B1        ");
  EXPECT_EQ(formatLocation(found.singles[1].location), "eA1") << "ss 1, kk 0x20: record 1 is e A1";
  // The first single takes 97 bytes and the identity answer 7, so the block begins at 104. A
  // record out of a block carries the offset of its dump, with recordNo telling which one it is.
  EXPECT_EQ(found.singles[1].offset, 104u);
  EXPECT_EQ(found.singles[1].recordNo, 1);
  EXPECT_EQ(nameOf(found.singles[32]), "B32       ");
  EXPECT_EQ(formatLocation(found.singles[32].location), "eD8");
  EXPECT_EQ(found.singles[1].record, k1Record("B1", 1));
  EXPECT_EQ(formatLocation(found.singles[33].location), "eD8");
  const auto lines = found.notices.lines();
  // The identity answer is a proper message that holds no single, so it costs a note and does not
  // disturb the dumps on either side.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, Notice::Kind::note);
  EXPECT_EQ(lines[0].text,
            "skipped the message at offset 97 (F0 40 00 61 ...): a K1 machine ID answer, which holds "
            "no single");
}

// The same single and block, however a MIDI file holds them.
TEST(ReadSysex, StandardMidiFilesOfEitherFormatGiveTheirDumps) {
  // Slot 0x3F is 63, or 32 + 31: the last place of the second internal bank, iD8.
  const Bytes single = oneSingleDump(k1Record("Single"), 0x3F);
  const Bytes block = singleBlockDump(blockRecords("B"), 1, 0x20);
  // The block in pieces is cut after bytes 1, 8 and 2008, leaving 817 at the end. The first event
  // holds nothing but F0 and the escape events supply the rest, so the parts must be joined before
  // any length is judged. The foreign chunk goes in at 14, just behind the MIDI header chunk (8 +
  // 6 bytes), and must not be counted as a track.
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"the format-0 fixture", fixture("format0.mid")},
      {"the format-1 fixture", fixture("format1.mid")},
      {"a block in many small pieces",
       midiFile(1, {midiTrack(sysexEvent(single) + sysexEvent(block.substr(0, 1)) + escapeEvent(block.substr(1, 7)) +
                              escapeEvent(block.substr(8, 2000), 300) + escapeEvent(block.substr(2008)))})},
      // A whole message in an escape event, as some programs write them.
      {"messages in escape events", midiFile(0, {midiTrack(escapeEvent(single) + escapeEvent(block))})},
      {"chunks of other types are passed over",
       midiFile(1, {midiTrack(sysexEvent(single)), midiTrack(sysexEvent(block))})
           .insert(14, "XFIH" + bigEndian(3, 4) + "abc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::SysexContents found = readSysex(c.file);
    // One single and 32 records from the block, the same for each container; the assertion also
    // guards the index 0 below.
    ASSERT_EQ(found.singles.size(), 33u);
    EXPECT_TRUE(found.notices.empty()) << allLines(found.notices.lines());
    EXPECT_EQ(nameOf(found.singles[0]), "Single    ");
    EXPECT_EQ(formatLocation(found.singles[0].location), "iD8") << "a slot stamp is only read";
  }
  // The fixtures' block is the internal one.
  const tool::SysexContents format0 = readSysex(fixture("format0.mid"));
  // Record 32 is compared in full because a byte lost or doubled where events are joined would
  // show up at the end of the block.
  EXPECT_EQ(format0.singles[32].record, k1Record("B32", 32));
}

TEST(ReadSysex, OffsetsInAMidiFileAreTheFilesOwn) {
  Bytes bad = oneSingleDump(k1Record("Bad"), 0);
  // The wrong checksum is there to provoke a notice, since a dump without a fault would give no
  // line that tells its offset.
  bad[95] = static_cast<char>(bad[95] ^ 1);
  // The music in front moves the dump away from the start of the track, so an offset counted
  // within the SysEx data or within the track would differ from the file's own.
  const Bytes track = midiTrack(musicEvents() + sysexEvent(bad));
  const Bytes file = midiFile(0, {track});
  const std::size_t eventAt = 14 + 8 + musicEvents().size() + 1;  // after header, chunk header, events, delta
  // Confirms the sum above before it is used: if the helpers laid out the track differently, this
  // fails here and not in the text comparison.
  ASSERT_EQ(static_cast<unsigned char>(file[eventAt]), 0xF0);
  const auto lines = readSysex(file).notices.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with start position 0 can only match at the beginning, so the result 0 means that the
  // line starts with this text.
  EXPECT_EQ(lines[0].text.rfind("one-program single dump at offset " + std::to_string(eventAt) + " (IA1) 'Bad ", 0), 0u)
      << lines[0].text;
}

TEST(ReadSysex, MalformedMidiFilesKeepWhatCameBeforeTheFault) {
  const Bytes single = oneSingleDump(k1Record("Single"), 0);
  const Bytes block = singleBlockDump(blockRecords("B"), 0, 0x00);
  const Bytes good = midiTrack(sysexEvent(single));
  // The second track starts at 125: 14 header bytes, then 111 for the first track, which are 8 of
  // chunk header, 3 of delta, F0 and length, 96 of message and 4 of track end. The announced 2832
  // bytes are the block's event of 2828 and the same 4-byte end.
  const Bytes twoTracks = midiFile(1, {good, midiTrack(sysexEvent(block))});
  const std::size_t secondTrack = 14 + good.size();
  Bytes lyingCount = midiFile(1, {good});
  // Index 11 is the low byte of the track count in the MIDI header, so the file now claims 3
  // tracks while it holds one.
  lyingCount[11] = 3;
  // The cut block counts two problems, one for the track and one for the dump inside it, and keeps
  // the first single plus three records. The faults at 122 follow from 14 + 8 + 3 + 96 = 121 for
  // the delta byte and one more for the event. A fault inside a track ends only that track,
  // because the chunk length still leads to the next one; without a readable chunk the rest of the
  // file is given up.
  const struct {
    const char* what;
    Bytes file;
    std::size_t kept;
    int problems;
    const char* says;
  } cases[] = {
      // 8 bytes of the block's header, its F0 event's 4, 3 records and a bit.
      {"cut off in a block", twoTracks.substr(0, secondTrack + 8 + 4 + 8 + 3 * 88 + 40), 4, 2,
       "track 2 is cut off: the chunk at offset 125 announces 2832 bytes, but the file ends after 316 of them"},
      {"a data byte where an event must begin",
       midiFile(0, {midiTrack(sysexEvent(single) + byteString({0x00, 0x3C, 0x40}) + sysexEvent(block))}), 1, 1,
       "track 1 is malformed at offset 122: the data byte 0x3C stands where an event must begin; the rest of the "
       "track is not read"},
      {"a status byte no MIDI file holds", midiFile(0, {midiTrack(sysexEvent(single) + byteString({0x00, 0xF4}))}), 1,
       1, "track 1 is malformed at offset 122: 0xF4 begins no event a MIDI file holds"},
      {"a length of five bytes",
       midiFile(0, {midiTrack(sysexEvent(single) + byteString({0x00, 0xF0, 0x81, 0x81, 0x81, 0x81, 0x01}))}), 1, 1,
       "a variable-length number of more than 4 bytes"},
      {"a malformed track before a good one",
       midiFile(1, {midiTrack(byteString({0x00, 0x90, 0x3C, 0xB0})), midiTrack(sysexEvent(single))}), 1, 1,
       "track 1 is malformed at offset 25: the status byte 0xB0 stands inside a channel message"},
      {"no chunk after the first track", twoTracks.substr(0, secondTrack) + "\x01\x02\x03\x04 and more", 1, 1,
       "the MIDI file holds no chunk at offset 125 (01 02 03 04 ...); the rest of the file is not read"},
      {"fewer tracks than announced", lyingCount, 1, 1, "the MIDI file announces 3 tracks but holds 1"},
      {"a header cut off", Bytes("MThd\0\0\0\x06\0\0", 10), 0, 1,
       "the MIDI file is cut off in its header, after 10 bytes"},
      {"a header chunk of 4 bytes", Bytes("MThd\0\0\0\x04\0\0\0\x01", 12) + good, 0, 1,
       "the MIDI file's header chunk holds 4 bytes, not 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::SysexContents found = readSysex(c.file);
    EXPECT_EQ(found.singles.size(), c.kept);
    EXPECT_EQ(found.notices.count(Notice::Kind::problem), c.problems) << allLines(found.notices.lines());
    // The text is searched for in the joined lines because a case can give more than one notice.
    EXPECT_NE(allLines(found.notices.lines()).find(c.says), std::string::npos) << allLines(found.notices.lines());
  }
}

TEST(ReadSysex, SetsAndConcatenationsGiveEveryDump) {
  const tool::SysexContents set = readSysex(fixture("set.syx"));
  // 8091 is 2 * 2825 + 2441: two single blocks and one multi block, which therefore starts at
  // 5650, the offset named in the note below.
  ASSERT_EQ(fixture("set.syx").size(), 8091u);
  ASSERT_EQ(set.singles.size(), 64u);
  // Index 32 is the first record of the second block, so name and slot together show that the
  // second dump starts anew at its own bank.
  EXPECT_EQ(nameOf(set.singles[32]), "Ib1       ");
  EXPECT_EQ(formatLocation(set.singles[32].location), "iA1");
  ASSERT_EQ(set.notices.lines().size(), 1u);
  EXPECT_EQ(set.notices.lines()[0].text, "skipped the multi block dump at offset 5650: Vorquill sends singles only");

  const tool::SysexContents withCard = readSysex(k1Set(0, "I") + k1Set(1, "E"));
  // Two sets one after the other give four blocks of 32. The last is the card's second bank, so a
  // later set is read by its own stamps and not as a continuation of the first.
  ASSERT_EQ(withCard.singles.size(), 128u);
  EXPECT_EQ(formatLocation(withCard.singles[127].location), "eD8");
  // Each set has its own multi block, and the two notes are not merged into one.
  EXPECT_EQ(withCard.notices.lines().size(), 2u);

  const tool::SysexContents stray = readSysex(fixture("stray.syx"));
  EXPECT_EQ(namesOf(stray), (std::vector<Bytes>{"Single    ", "Clocked   "}));
  // Here the clock byte was an extra one inside the dump, so the record is complete once it is
  // taken out. A realtime value that replaces a record byte is treated otherwise: the dump has its
  // right length, and the byte is reported as bad data.
  EXPECT_EQ(stray.singles[1].record, k1Record("Clocked")) << "the clock byte is no record byte";
  const auto lines = stray.notices.lines();
  ASSERT_EQ(lines.size(), 1u) << allLines(lines);
  EXPECT_EQ(lines[0].kind, Notice::Kind::note);
  EXPECT_EQ(lines[0].text,
            "skipped 10 bytes outside whole messages (stray bytes, realtime bytes, unfinished messages), the first "
            "at offset 0");
}

TEST(ReadSysex, TheCardsDumpsStampedMemory02AreTheCardsWithANote) {
  const tool::SysexContents found =
      readSysex(oneSingleDump(k1Record("Inside"), 0) + singleBlockDump(blockRecords("C"), 2, 0x20));
  // The single in front is stamped as internal and gives no note, which ties the one line below to
  // the block at offset 97.
  ASSERT_EQ(found.singles.size(), 33u);
  EXPECT_EQ(formatLocation(found.singles[1].location), "eA1");
  EXPECT_EQ(nameOf(found.singles[1]), "C1        ");
  EXPECT_EQ(formatLocation(found.singles[32].location), "eD8");
  const auto lines = found.notices.lines();
  ASSERT_EQ(lines.size(), 1u) << allLines(lines);
  EXPECT_EQ(lines[0].kind, Notice::Kind::note);
  EXPECT_EQ(lines[0].text,
            "the single block dump at offset 97 is stamped memory 02, which some editors write for the card: read "
            "as the card's");

  // Looked inside, as show does: a multi too, and a one-program single.
  const tool::SysexContents every =
      readSysex(multiBlockDump(2) + oneSingleDump(k1Record("Card"), 128 + 4), tool::ImportRules{false, true});
  // The rules are given by position: the first value accepts wrong checksums, the second takes
  // every record. Inserting a field between them would change what this call asks for.
  ASSERT_EQ(every.multis.size(), 32u);
  EXPECT_EQ(formatMultiLocation(every.multis[0].location), "EMA1");
  ASSERT_EQ(every.singles.size(), 1u);
  // Slot 128 + 4 splits into memory 2 and kk 4. Memory 2 is read as the card, so the place is the
  // fifth of its first bank, EA5.
  EXPECT_EQ(formatLocation(every.singles[0].location), "EA5");
  EXPECT_EQ(allLines(every.notices.lines()),
            "the multi block dump at offset 0 is stamped memory 02, which some editors write for the card: read as "
            "the card's\n"
            "the one-program single dump at offset 2441 is stamped memory 02, which some editors write for the card: "
            "read as the card's\n");
}

TEST(ReadSysex, OtherInstrumentsAreNamedAndSkipped) {
  // After F0 40, a Kawai message is told by fixed places: index 3 is the kind (20 and 21 are
  // dumps, 00 and 01 requests), index 4 the group and index 5 the machine, 03 for the K1. The
  // cases change one of these at a time, or the maker id itself, which takes three bytes when it
  // begins with 00.
  const struct {
    const char* what;
    Bytes message;
    const char* says;
  } cases[] = {
      {"a K4 dump", k4SingleDump(), "(F0 40 00 20 ...): a Kawai K4 dump (machine 04), not a K1 dump"},
      {"a K4 request", byteString({0xF0, 0x40, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0xF7}),
       "a Kawai K4 message (machine 04), not a K1 dump"},
      {"another Kawai machine", byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x0A, 0x00, 0x00, 0x01, 0xF7}),
       "a Kawai dump (machine 0A), not a K1 dump"},
      {"the K1's machine in another group", byteString({0xF0, 0x40, 0x00, 0x20, 0x01, 0x03, 0x00, 0x00, 0xF7}),
       "a Kawai message in a form the K1 does not use"},
      {"a Yamaha message", byteString({0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7}),
       "(F0 43 10 4C ...): a Yamaha message (maker 43), not a K1 dump"},
      {"an Akai message", byteString({0xF0, 0x47, 0x00, 0xF7}), "an Akai message (maker 47)"},
      {"a universal message", byteString({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}),
       "a universal non-realtime message (id 7E), not a K1 dump"},
      {"an unnamed maker", byteString({0xF0, 0x22, 0x01, 0xF7}), "a message of maker 22, not a K1 dump"},
      {"a three-byte maker id", byteString({0xF0, 0x00, 0x20, 0x29, 0x01, 0xF7}),
       "a message of maker 00 20 29, not a K1 dump"},
      {"a request for the card as ss 02", byteString({0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x02, 0x00, 0xF7}),
       "a K1 message of a kind the K1 does not send"},
      {"an empty message", byteString({0xF0, 0xF7}), "(F0 F7): an empty message"},
      {"too short to tell", byteString({0xF0, 0x40, 0x00, 0xF7}), "(F0 40 00 F7): too short for any K1 message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The single behind the message shows that skipping stops at the F7 and takes nothing from the
    // dump that follows.
    const tool::SysexContents found = readSysex(c.message + oneSingleDump(k1Record("After"), 0));
    EXPECT_EQ(namesOf(found), std::vector<Bytes>{"After     "});
    const auto lines = found.notices.lines();
    ASSERT_EQ(lines.size(), 1u) << allLines(lines);
    EXPECT_EQ(lines[0].kind, Notice::Kind::note);
    EXPECT_EQ(lines[0].text.rfind("skipped the message at offset 0 (", 0), 0u) << lines[0].text;
    EXPECT_NE(lines[0].text.find(c.says), std::string::npos) << lines[0].text;
  }
}

// Takes the bytes by value, so the caller's dump stays as it was and can serve several cases. The
// offset must lie within the bytes, as operator[] does not check it.
Bytes withByte(Bytes bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<char>(value);
  return bytes;
}

TEST(ReadSysex, BadInputsAreReported) {
  const Bytes single = oneSingleDump(k1Record("Single"), 0);
  const Bytes block = singleBlockDump(blockRecords("R"), 0, 0x00);
  // 8 + 6 * 88 = 536, since each record in a block takes 88 bytes with its checksum. The checksum
  // of record 7 is therefore at record7 + 87.
  const std::size_t record7 = 8 + 6 * 88;  // first data byte of block record 7
  Bytes shortBlock = block;
  // Removes 88 bytes from inside record 2 up to the same place in record 3, which leaves 2737
  // bytes with the F7 still at the end. The dump is ended but too short, and none of its records
  // is kept.
  shortBlock.erase(100, 88);
  Bytes highRecord = k1Record("High");
  // Set before the dump is built, so the checksum matches and only the range of the byte can be at
  // fault.
  highRecord[30] = static_cast<char>(0x80);
  Bytes controlName = k1Record("Tab");
  controlName[3] = '\t';
  // The header is that of a single dump except for its last byte: from 0x40 on it names a multi,
  // 0x40 for the block and 0x5F for the last slot.
  Bytes multiBlock = byteString({0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40}) + Bytes(32 * 76, 0x10) + "\xF7";
  Bytes oneMulti = byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x00, 0x5F}) + Bytes(76, 0x10) + "\xF7";

  // Whole records in a cut block are (length - 8) / 88, rounded down: 2000 bytes give 22 and 2728
  // give 30. A wrong checksum ends the count sooner: 1000 bytes hold 11 records, but with record 3
  // damaged only 1 and 2 are kept. In a block of full length the same fault costs just that
  // record, leaving 31. A missing F7 loses no data and is a warning; lost records are a problem.
  const struct {
    const char* what;
    Bytes contents;
    std::size_t kept;
    Notice::Kind kind;
    const char* says;
  } cases[] = {
      // The records before a cut are whole: 2000 bytes hold 22 and a bit.
      {"truncated block", block.substr(0, 2000), 22, Notice::Kind::problem,
       "single block dump at offset 0 is cut off after 2000 bytes of the 2825 it needs by the end of the file; "
       "records 1 to 22 are whole and kept, records 23 to 32 are lost"},
      {"truncated block before a whole single", block.substr(0, 2000) + single, 23, Notice::Kind::problem,
       "cut off after 2000 bytes of the 2825 it needs by the next message"},
      // Cut off where the next message's F7 stands just where its own would.
      {"block cut off before a single that ends at 2825", block.substr(0, 2728) + single, 31, Notice::Kind::problem,
       "cut off after 2728 bytes of the 2825 it needs by the next message; records 1 to 30"},
      {"block without its F7", block.substr(0, 2824), 32, Notice::Kind::warning,
       "cut off after 2824 bytes of the 2825 it needs by the end of the file; all its records are whole and kept"},
      {"single without its F7", single.substr(0, 96) + single, 2, Notice::Kind::warning,
       "one-program single dump at offset 0 is cut off after 96 bytes of the 97 it needs by the next message; its "
       "record is whole and kept"},
      {"single cut inside its record", single.substr(0, 60), 0, Notice::Kind::problem,
       "cut off after 60 bytes of the 97 it needs by the end of the file; left out"},
      // A wrong checksum in a cut-off dump marks where the damage may begin.
      {"cut-off block with a wrong checksum", withByte(block, 8 + 2 * 88 + 87, 0).substr(0, 1000), 2,
       Notice::Kind::problem, "records 1 to 2 are whole and kept, records 3 to 32 are lost"},
      {"cut-off block with one whole record", block.substr(0, 8 + 88 + 10), 1, Notice::Kind::problem,
       "; record 1 is whole and kept, records 2 to 32 are lost"},
      {"block short by a record but ended", shortBlock, 0, Notice::Kind::problem,
       "has 2737 bytes instead of 2825 (truncated); left out"},
      {"single with a wrong checksum", withByte(single, 95, single[95] ^ 1), 0, Notice::Kind::problem,
       "the checksum byte is"},
      {"block record 7 with a wrong checksum", withByte(block, record7 + 87, block[record7 + 87] ^ 0x10), 31,
       Notice::Kind::problem, "single block dump at offset 0, record 7 (IA7) 'R7        ': the checksum byte is"},
      {"a byte of 0x80 (the checksum agrees)", oneSingleDump(highRecord, 0), 0, Notice::Kind::problem,
       "byte 30 of the record is 0x80"},
      // Known lengths frame a dump, so F7 in a record cuts nothing short.
      {"0xF7 inside a block record", withByte(block, record7 + 20, 0xF7), 31, Notice::Kind::problem,
       "record 7 (IA7) 'R7        ': byte 20 of the record is 0xF7"},
      // A realtime byte that leaves the dump a byte short is the record's own.
      {"0xFE inside a block record", withByte(block, record7 + 20, 0xFE), 31, Notice::Kind::problem,
       "record 7 (IA7) 'R7        ': byte 20 of the record is 0xFE"},
      {"control byte in a name", oneSingleDump(controlName, 0), 0, Notice::Kind::problem, "control byte 0x09"},
      {"multi block", multiBlock, 0, Notice::Kind::note, "skipped the multi block dump at offset 0"},
      {"one-program multi", oneMulti, 0, Notice::Kind::note, "skipped the one-program multi dump at offset 0"},
      {"multi of the wrong length", oneMulti.substr(0, 50) + "\xF7", 0, Notice::Kind::note,
       "skipped the one-program multi dump at offset 0: Vorquill sends singles only"},
      {"bytes between messages", single + "\x01\x02" + single, 2, Notice::Kind::note,
       "skipped 2 bytes outside whole messages (stray bytes, realtime bytes, unfinished messages), the first at "
       "offset 97"},
      {"a file of no message", Bytes("MTrk\0\0\0\x06", 8), 0, Notice::Kind::note,
       "holds no SysEx message: all its 8 bytes were skipped"},
      {"a MIDI file of music only", midiFile(0, {midiTrack(musicEvents())}), 0, Notice::Kind::note,
       "the MIDI file holds no SysEx event"},
      {"empty file", "", 0, Notice::Kind::problem, "the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::SysexContents found = readSysex(c.contents);
    // kept counts the singles of the whole input, so a case with a whole single behind the damaged
    // dump includes that one.
    EXPECT_EQ(found.singles.size(), c.kept);
    const auto lines = found.notices.lines();
    // Each case must give exactly one line, so a fault may not be reported a second time, for
    // example as stray bytes left over from the cut dump.
    ASSERT_EQ(lines.size(), 1u) << allLines(lines);
    EXPECT_EQ(lines[0].kind, c.kind);
    EXPECT_NE(lines[0].text.find(c.says), std::string::npos) << lines[0].text;
  }
}

TEST(ReadSysex, WrongChecksumsAreKeptOnlyWhenAccepted) {
  const Bytes contents = fixture("checksum.syx") + oneSingleDump(k1Record("Right"), 3);
  const tool::SysexContents strict = readSysex(contents);
  // The default rules leave out the record with the wrong checksum and go on to the next dump.
  EXPECT_EQ(namesOf(strict), std::vector<Bytes>{"Right     "});
  EXPECT_EQ(strict.notices.count(Notice::Kind::problem), 1);

  // The braces set only the first rule, the one for checksums; the others keep their defaults.
  const tool::SysexContents accepted = readSysex(contents, {true});
  EXPECT_EQ(namesOf(accepted), (std::vector<Bytes>{"Wrong     ", "Right     "}));
  EXPECT_EQ(accepted.singles[0].record, k1Record("Wrong")) << "the record as it stands; no checksum is stored";
  const auto lines = accepted.notices.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The same fault that was a problem above becomes a warning once the record is kept.
  EXPECT_EQ(lines[0].kind, Notice::Kind::warning);
  EXPECT_NE(lines[0].text.find("one-program single dump at offset 0 (IA3) 'Wrong     ': the checksum byte is"),
            std::string::npos)
      << lines[0].text;
  EXPECT_NE(lines[0].text.find("; kept (--accept-bad-checksums)"), std::string::npos) << lines[0].text;

  Bytes highAndWrong = oneSingleDump(k1Record("High"), 0);
  // Changed after the dump was built, so the checksum was not made to fit. Index 40 counts from
  // the F0, which makes it byte 32 of the record.
  highAndWrong[40] = static_cast<char>(0x90);
  // Accepting checksums does not extend to bytes outside the MIDI data range; a record with such a
  // byte is kept under everyRecord, as the test with 'High' above shows.
  EXPECT_TRUE(readSysex(highAndWrong, {true}).singles.empty()) << "a byte of 0x80 or more is never taken";
}

// Each input of about 1 MiB would give a line for every few bytes.
// What build and restore skip of a file they say in the same words.
TEST(ReadSysex, RestoreSaysWhatItSkipsInTheWordsOfBuild) {
  // A short message with the header of a K4 dump is enough here, since it is named by its header
  // and then skipped.
  const Bytes k4Dump = byteString({0xF0, 0x40, 0x00, 0x20, 0x00, 0x04, 0x00, 0x00, 0x01, 0xF7});
  const struct {
    const char* what;
    Bytes contents;
  } cases[] = {
      {"stray bytes", "junk bytes"},
      {"0xF0 bytes", Bytes(100, static_cast<char>(0xF0))},
      {"an unfinished message", "ab" + byteString({0xF0, 0x01, 0x02})},
      {"an empty message", byteString({0xF0, 0xF7})},
      {"another maker's message", byteString({0xF0, 0x43, 0x10, 0x01, 0xF7})},
      {"a K4 dump", k4Dump},
      {"all of them", "junk" + k4Dump + byteString({0xF0, 0xF7, 0x05, 0xF0, 0x43, 0x10, 0x01, 0xF7, 0xF0, 0x01})},
  };
  for (const auto& c : cases) {
    std::vector<std::string> build;
    // Only the texts are compared, in their order; the kinds of the notices are not.
    for (const tool::Notice& notice : tool::readSysex(c.contents).notices.lines()) build.push_back(notice.text);
    std::vector<std::string> restore;
    for (const tool::Notice& notice : tool::readDumpFile(c.contents).notices.lines()) restore.push_back(notice.text);
    // Without this, two readers that both said nothing would count as agreeing.
    EXPECT_FALSE(build.empty()) << c.what;
    EXPECT_EQ(restore, build) << c.what;
  }
}

TEST(ReadSysex, LinesPerFileStayFewWhateverTheFileHolds) {
  constexpr std::size_t kSize = 1 << 20;
  // Adds whole pieces until the size is reached, so the result may run past kSize by part of a
  // piece but never ends inside one.
  const auto repeated = [&](const Bytes& piece) {
    Bytes bytes;
    while (bytes.size() < kSize) bytes += piece;
    return bytes;
  };
  Bytes badDump = oneSingleDump(k1Record("Bad"), 0);
  badDump[95] ^= 1;
  // Each event is a delta of 0, F0, a length of 1 and F7: four bytes for an empty message, so the
  // track holds 262144 of them.
  const Bytes tinyEvents = [&] {
    Bytes events;
    while (events.size() < kSize) events += byteString({0x00, 0xF0, 0x01, 0xF7});
    return midiFile(0, {midiTrack(events)});
  }();
  // 10811 is 1048576 / 97 rounded up, because repeated() adds one more dump when 10810 of them
  // fall just short of the size.
  const struct {
    const char* what;
    Bytes contents;
    int problems;
  } cases[] = {
      {"a file of 0xF0 bytes", Bytes(kSize, '\xF0'), 0},
      {"empty messages", repeated(byteString({0xF0, 0xF7})), 0},
      {"another maker's messages", repeated(byteString({0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7})), 0},
      {"single dumps with wrong checksums", repeated(badDump), 10811},
      {"stray bytes between singles", repeated("\x01" + oneSingleDump(k1Record("Good"), 0)), 0},
      {"a MIDI file of empty SysEx events", tinyEvents, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tool::SysexContents found = readSysex(c.contents);
    const auto lines = found.notices.lines();
    // The limits hold for the number of lines and for their total length, so a flood may not be
    // folded into a few very long lines either.
    EXPECT_LE(lines.size(), 12u);
    std::size_t text = 0;
    for (const Notice& notice : lines) text += notice.text.size();
    EXPECT_LE(text, 3000u);
    // The count comes from what was reported, not from the lines shown, so limiting the output
    // does not hide how many problems there were.
    EXPECT_EQ(found.notices.count(Notice::Kind::problem), c.problems) << "all are counted";
  }
  const auto flood = readSysex(repeated(badDump)).notices.lines();
  // Of the 10811 problems 10 are shown in full, and the remaining 10801 are summed up in the last
  // line, which keeps their kind.
  EXPECT_EQ(flood.back().text, "10801 more problems like the above not shown");
  EXPECT_EQ(flood.back().kind, Notice::Kind::problem);
}

}  // namespace
}  // namespace vorquill
