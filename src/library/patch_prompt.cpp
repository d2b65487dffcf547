/*
 * Runs the patch prompt as a loop around one edit field. Each round redraws the patch line if the
 * patch has changed, lets editField() run until a key ends it, and acts on that key. Most actions
 * only set program.patchNo, and the next round notices that it differs from shownPatchNo. The
 * section moves start from currentLine, so showCurrentPatch() must have run for the current patch
 * before them.
 */
#include "library/patch_prompt.h"

#include <algorithm>

#include "common/numeric_value.h"
#include "console/field_editor.h"
#include "console/keys.h"
#include "flow/program.h"
#include "k1/location.h"
#include "k1/transfer.h"

namespace vorquill {
namespace {

using namespace libraryFormat;

constexpr int kPatchFieldWidth = 10;

// Cuts the same column and length that readSectionField() reads from the file, so the two can be
// compared. A line too short for the column gives an empty section; substr would throw past its
// end.
Bytes sectionOf(const Bytes& line) {
  return line.size() > static_cast<std::size_t>(sectionColumn) ? line.substr(sectionColumn, sectionLength) : Bytes();
}

void showHelp(Program& program) {
  Console& console = program.console;
  console.locate(15, 1);
  console.printText("Enter number, name or ");
  console.printText(glyphsUpDown);
  console.printText(" PgUp PgDn Home to change patch: ");
  // The field starts right after the prompt text; patchPrompt() returns the cursor here each
  // round.
  program.patchFieldColumn = console.cursorColumn();
  console.locate(16, 1);
  console.printText("Press ENTER to send patch, ");
  console.printText(glyphsLeftRight);
  console.printText(" or ESC to change K1 location.");
  console.locate(17, 1);
  console.printText("Press TAB to search forward for a partial name string.");
  console.locate(18, 1);
  console.printText("(Patch namess are case-insensitive, but not string searches)");
}

// Row 12 follows the current patch; the transfer's status row is cleared.
void showCurrentPatch(Program& program) {
  Console& console = program.console;
  program.shownPatchNo = program.patchNo;
  console.locate(13, 6);
  console.printText(Bytes(60, ' '));
  program.currentLine = program.library.readIndexLine(program.patchNo);
  console.locate(12, 1);
  // lineLength includes the CR and the byte after it, which are not to be shown.
  console.printGlyphs(program.currentLine.substr(0, static_cast<std::size_t>(program.library.lineLength - 2)));
  console.newLine();
}

// Forward to the first patch of the next section; none in the last section.
void nextSection(Program& program) {
  const Library& library = program.library;
  int walkPatch = program.patchNo;
  const Bytes section = sectionOf(program.currentLine);
  Bytes value = section;
  while (value == section && walkPatch < library.patchCount) value = library.readSectionField(++walkPatch);
  if (value != section) program.patchNo = walkPatch;
}

// Back to the first patch of the previous section, or to patch 1.
void previousSection(Program& program) {
  const Library& library = program.library;
  int walkPatch = program.patchNo;
  Bytes section = sectionOf(program.currentLine);
  Bytes value = section;
  // The first pass stops on the last patch of the previous section, the second on the last patch
  // of the one before that. With sections 1-10, 11-20 and 21-30, patch 25 leads to 20, then to 10,
  // and the step forward below gives 11.
  for (int pass = 0; pass < 2; ++pass) {
    section = value;
    while (value == section && walkPatch > 1) value = library.readSectionField(--walkPatch);
  }
  if (walkPatch > 1 && walkPatch < library.patchCount) ++walkPatch;
  program.patchNo = walkPatch;
}

// The search begins after the current patch and does not wrap around. As the entry is kept here,
// the same text can be searched again for the next match.
void searchForward(Program& program) {
  const int found = searchNames(program.library.indexNamesUpper, program.patchEntry, program.patchNo);
  if (found > 0) {
    program.patchNo = found;
  } else {
    program.console.beep();
  }
}

// A typed entry: a number, or a name when it reads as 0.
void selectByEntry(Program& program) {
  double number = roundHalfEven(numericValue(program.patchEntry));
  if (number < -32768 || number > 32767) {
    program.console.beep();
    return;
  }
  if (number == 0) {
    // Padded with blanks to the full name length, so that a short entry matches only a whole name
    // and not the start of a longer one. No match gives 0, which the range check below turns into
    // a beep.
    Bytes name = program.patchEntry;
    name.resize(nameLength, ' ');
    number = findName(program.library.indexNames, name);
  }
  if (number < 1 || number > program.library.patchCount) {
    program.console.beep();
    return;
  }
  program.patchNo = static_cast<int>(number);
  program.patchEntry.clear();
}

}  // namespace

void patchPrompt(Program& program) {
  showHelp(program);
  Bytes exitKey;
  while (exitKey != keyEsc) {
    if (program.patchNo != program.shownPatchNo) showCurrentPatch(program);
    program.console.locate(15, program.patchFieldColumn);
    bool untouched = false;
    editField(program.console, program.patchEntry, exitKey, patchKeys, kPatchFieldWidth, untouched);

    if (exitKey == keyHome) {
      program.patchNo = 1;
    } else if (exitKey == keyUp) {
      if (program.patchNo < program.library.patchCount) ++program.patchNo;
    } else if (exitKey == keyDown) {
      if (program.patchNo > 1) --program.patchNo;
    } else if (exitKey == keyPgUp) {
      nextSection(program);
    } else if (exitKey == keyPgDn) {
      previousSection(program);
    } else if (exitKey == keyTab) {
      searchForward(program);
    } else if (exitKey == keyEnter) {
      // ENTER on an edited field only selects the patch; sending it takes another ENTER, on the
      // untouched field.
      if (untouched) {
        sendCurrentPatch(program);
      } else {
        selectByEntry(program);
      }
    } else if (exitKey == keyLeft) {
      locationDown(program);
    } else if (exitKey == keyRight) {
      locationUp(program);
    }
  }
}

}  // namespace vorquill
