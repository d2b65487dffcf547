/*
 * Runs editField with scripted keys and checks both what it reports and what it leaves on the
 * screen. The editor takes its field from the cursor, changes the caller's text in place and
 * returns the exit key with a flag for an edit left at once. The table cases look at the state
 * after the close. The fixture tests queue a hook between keys to see the cursor, the marker and a
 * dropped character while the edit is still open.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "support/manual_clock.h"
#include "support/scripted_backend.h"

namespace vorquill {
namespace {

using testing::ManualClock;
using testing::ScriptedBackend;

// The length must be given, or the leading NUL would end the string at once.
const Bytes keyF1{"\x00\x3B", 2};
// A key set is the bytes of its keys run together. An extended key adds a NUL and a scan code, so
// a plain K must not match the second byte of Left in such a set.
const Bytes channelKeys = keyEsc + keyEnter;

struct EditCase {
  const char* what;
  Bytes defaultText;
  int width;
  Bytes exitKeySet;
  std::vector<Bytes> keys;
  Bytes text;      // out
  Bytes exitKey;   // out
  // True only when the exit key is the very first key. An ignored Tab or F1 before it already
  // makes this false, although the text is unchanged, and a letter after that Tab no longer
  // replaces the default.
  bool untouched;  // out
  // A trailing x is the fill from before the edit, so the editor left that column alone. A blank
  // there was written by the editor, as behind IA1 at width 3.
  Bytes cells;     // the field and the column behind it, after the edit
  // Counts keys refused because the field is full. Keys that are merely ignored stay silent: with
  // Tab and then x on a full field, only the x beeps.
  int bells;
};

TEST(EditField, EditsAndReports) {
  const EditCase cases[] = {
      {"exit key first: nothing changes", "IA1", 3, locationKeys, {keyRight}, "IA1", keyRight, true, "IA1 ", 0},
      {"enter first", "IA1", 3, locationKeys, {keyEnter}, "IA1", keyEnter, true, "IA1 ", 0},
      {"first printable key replaces the default",
       "IA1",
       3,
       locationKeys,
       {"e", keyEnter},
       "e",
       keyEnter,
       false,
       "e   ",
       0},
      {"full field refuses a key with a beep",
       "1",
       2,
       channelKeys,
       {"1", "2", "3", keyEnter},
       "12",
       keyEnter,
       false,
       "12 ",
       1},
      {"backspace first edits the default",
       "IA1",
       3,
       locationKeys,
       {keyBackspace, "2", keyEnter},
       "IA2",
       keyEnter,
       false,
       "IA2 ",
       0},
      {"backspace leaves the dropped character until closed",
       "IA1",
       3,
       locationKeys,
       {keyBackspace, keyEnter},
       "IA",
       keyEnter,
       false,
       "IA  ",
       0},
      {"tab is no location exit key: ignored, then the field is full",
       "IA1",
       3,
       locationKeys,
       {keyTab, "x", keyEnter},
       "IA1",
       keyEnter,
       false,
       "IA1 ",
       1},
      {"backspace on an empty text does nothing",
       "",
       3,
       locationKeys,
       {keyBackspace, keyEnter},
       "",
       keyEnter,
       false,
       "   x",
       0},
      {"K is a letter although it is Left's scan code",
       "IA1",
       3,
       locationKeys,
       {"K", "H", keyEnter},
       "KH",
       keyEnter,
       false,
       "KH  ",
       0},
      {"an extended key not in the set is ignored",
       "IA1",
       3,
       locationKeys,
       {keyF1, keyEnter},
       "IA1",
       keyEnter,
       false,
       "IA1 ",
       0},
      {"arrows are no channel exit keys",
       "1",
       2,
       channelKeys,
       {keyUp, keyLeft, keyEnter},
       "1",
       keyEnter,
       false,
       "1 x",
       0},
      {"bytes 127 to 255 are entered like letters",
       "",
       10,
       patchKeys,
       {"\x7F", "\x84", "\xFF", keyTab},
       "\x7F\x84\xFF",
       keyTab,
       false,
       "\x7F\x84\xFF        ",
       0},
      {"erased back to the default is no longer untouched",
       "IA1",
       3,
       locationKeys,
       {"x", keyBackspace, "I", "A", "1", keyEnter},
       "IA1",
       keyEnter,
       false,
       "IA1 ",
       0},
      {"control bytes the set lacks are ignored",
       "ab",
       10,
       patchKeys,
       {"\x03", "\x1C", keyEnter},
       "ab",
       keyEnter,
       false,
       "ab        x",
       0},
      {"backspace to the start, then more",
       "ab",
       4,
       channelKeys,
       {keyBackspace, keyBackspace, keyBackspace, "z", keyEsc},
       "z",
       keyEsc,
       false,
       "z   x",
       0},
  };
  for (const auto& c : cases) {
    ScriptedBackend backend(c.keys);
    ManualClock clock;
    Console console(backend, clock);
    console.locate(6, 55);
    console.printText(Bytes(16, 'x'));  // what stood there before: every cell the editor leaves must be written
    // The 16 fill characters moved the cursor to column 71, so it has to go back to where the
    // field starts.
    console.locate(6, 55);
    Bytes text = c.defaultText;
    const FieldExit exit = editField(console, text, c.exitKeySet, c.width);
    const Bytes& exitKey = exit.exitKey;
    const bool untouched = exit.untouched;
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(exitKey, c.exitKey) << c.what;
    EXPECT_EQ(untouched, c.untouched) << c.what;
    // Column 55 is index 54 of the row.
    EXPECT_EQ(console.screen().rowText(6).substr(54, c.cells.size()), c.cells) << c.what;
    EXPECT_EQ(console.cursorRow(), 6) << c.what;
    EXPECT_EQ(console.cursorColumn(), 55) << c.what << ": cursor back on the first column";
    EXPECT_EQ(backend.bells(), c.bells) << c.what;
    // The editor must read up to the exit key and stop there; a key left over means it closed too
    // early.
    EXPECT_EQ(backend.keysLeft(), 0u) << c.what;
  }
}

class EditFieldScreen : public ::testing::Test {
 protected:
  Cell cellAt(int column) const { return console.screen().cell(4, column); }

  // Edits `text` in a field at row 4, column 45; the edited text.
  Bytes edit(Bytes text, const Bytes& exitKeySet, int width) {
    console.locate(4, 45);
    editField(console, text, exitKeySet, width);
    return text;
  }

  ScriptedBackend backend;
  ManualClock clock;
  // Declared after the backend and the clock because it is built from them; members are
  // initialised in this order.
  Console console{backend, clock};
};

TEST_F(EditFieldScreen, BlinkingMarkerStandsBehindAFullFieldUntilTheClose) {
  Cell marker;
  int cursorColumn = 0;
  backend.addKeys({"1", "2", "3"});
  // Queued between two batches of keys, the hook sees the screen after the 3 was refused and
  // before Enter closes the field. With width 2 the field is columns 45 and 46, so the marker
  // belongs in column 47.
  backend.beforeNextKey([&] {
    marker = cellAt(47);
    cursorColumn = console.cursorColumn();
  });
  backend.addKeys({keyEnter});
  edit("1", keyEsc + keyEnter, 2);
  EXPECT_EQ(marker.character, '_');
  EXPECT_EQ(marker.attribute, 0x8F) << "bright white, blinking";
  EXPECT_EQ(cursorColumn, 47) << "the cursor stands on the marker";
  // This reads the screen after the edit has returned, whereas `marker` holds the cell as it was
  // during the edit.
  EXPECT_EQ(cellAt(47).character, ' ') << "the close blanks the marker";
  EXPECT_EQ(cellAt(45).attribute, 0x07) << "typed text is light grey";
}

TEST_F(EditFieldScreen, NoMarkerWhileWaitingForTheFirstKey) {
  Bytes before;
  int cursorColumn = 0;
  backend.beforeNextKey([&] {
    // Index 44 is column 45, so this takes the two field cells and two cells behind them. A marker
    // shown too early would appear among them.
    before = console.screen().rowText(4).substr(44, 4);
    cursorColumn = console.cursorColumn();
  });
  backend.addKeys({keyEnter});
  edit("1", keyEsc + keyEnter, 2);
  EXPECT_EQ(before, "1   ");
  EXPECT_EQ(cursorColumn, 46) << "just behind the default text";
}

TEST_F(EditFieldScreen, BackspaceLeavesTheCursorOnTheDroppedCharacter) {
  Bytes shown;
  int cursorColumn = 0;
  backend.addKeys({keyBackspace});
  backend.beforeNextKey([&] {
    shown = console.screen().rowText(4).substr(44, 4);
    cursorColumn = console.cursorColumn();
  });
  backend.addKeys({keyEnter});
  edit("IA1", locationKeys, 3);
  EXPECT_EQ(shown, "IA1 ") << "the 1 stays visible until the next key";
  // The remaining IA fills columns 45 and 46, so the cursor in column 47 stands on the dropped 1,
  // where the next typed character goes.
  EXPECT_EQ(cursorColumn, 47);
}

TEST_F(EditFieldScreen, KeysAlreadyWaitingAreRead) {
  backend.addKeys({"a", "b", keyEnter, "c"});
  EXPECT_EQ(edit("", keyEsc + keyEnter, 5), "ab");
  EXPECT_EQ(backend.keysLeft(), 1u) << "the key after the exit key stays for the next edit";
}

}  // namespace
}  // namespace vorquill
