#include "flow/patch_prompt.h"

#include <algorithm>

#include "common/numeric_value.h"
#include "console/console.h"
#include "console/field_editor.h"
#include "console/keys.h"
#include "flow/program.h"
#include "flow/prompt_loop.h"
#include "flow/send_patch.h"

namespace vorquill {
namespace {

using namespace libraryFormat;

constexpr int kPatchFieldWidth = 10;

Bytes sectionOf(const Bytes& line) {
  return line.size() > static_cast<std::size_t>(sectionColumn) ? line.substr(sectionColumn, sectionLength) : Bytes();
}

// One visit of the prompt: what it works on.
class PatchPrompt {
 public:
  PatchPrompt(Console& console, const Library& library, Selection& selection, PatchPromptState& state)
      : console_(console), library_(library), selection_(selection), state_(state) {}

  void showHelp();
  void showCurrentPatch();
  void nextSection();
  void previousSection();
  void searchForward();
  void selectByEntry();

 private:
  Console& console_;
  const Library& library_;
  Selection& selection_;
  PatchPromptState& state_;
};

void PatchPrompt::showHelp() {
  console_.locate(15, 1);
  console_.printText("Enter number, name or ");
  console_.printText(glyphsUpDown);
  console_.printText(" PgUp PgDn Home to change patch: ");
  state_.patchFieldColumn = console_.cursorColumn();
  console_.locate(16, 1);
  console_.printText("Press ENTER to send patch, ");
  console_.printText(glyphsLeftRight);
  console_.printText(" or ESC to change K1 location.");
  console_.locate(17, 1);
  console_.printText("Press TAB to search forward for a partial name string.");
  console_.locate(18, 1);
  console_.printText("(Patch namess are case-insensitive, but not string searches)");
}

// Row 12 follows the current patch; the transfer's status row is cleared.
void PatchPrompt::showCurrentPatch() {
  state_.shownPatchNo = selection_.patchNo;
  console_.locate(13, 6);
  console_.printText(Bytes(60, ' '));
  state_.currentLine = library_.readIndexLine(selection_.patchNo);
  console_.locate(12, 1);
  console_.printGlyphs(state_.currentLine.substr(0, static_cast<std::size_t>(library_.lineLength - 2)));
  console_.newLine();
}

// Forward to the first patch of the next section; none in the last section.
void PatchPrompt::nextSection() {
  int walkPatch = selection_.patchNo;
  const Bytes section = sectionOf(state_.currentLine);
  Bytes value = section;
  while (value == section && walkPatch < library_.patchCount) value = library_.readSectionField(++walkPatch);
  if (value != section) selection_.patchNo = walkPatch;
}

// Back to the first patch of the previous section, or to patch 1.
void PatchPrompt::previousSection() {
  int walkPatch = selection_.patchNo;
  Bytes section = sectionOf(state_.currentLine);
  Bytes value = section;
  for (int pass = 0; pass < 2; ++pass) {
    section = value;
    while (value == section && walkPatch > 1) value = library_.readSectionField(--walkPatch);
  }
  if (walkPatch > 1 && walkPatch < library_.patchCount) ++walkPatch;
  selection_.patchNo = walkPatch;
}

void PatchPrompt::searchForward() {
  const int found = searchNames(library_.indexNamesUpper, state_.patchEntry, selection_.patchNo);
  if (found > 0) {
    selection_.patchNo = found;
  } else {
    console_.beep();
  }
}

// A typed entry: a number, or a name when it reads as 0.
void PatchPrompt::selectByEntry() {
  double number = roundHalfEven(numericValue(state_.patchEntry));
  if (number < -32768 || number > 32767) {
    console_.beep();
    return;
  }
  if (number == 0) {
    Bytes name = state_.patchEntry;
    name.resize(nameLength, ' ');
    number = findName(library_.indexNames, name);
  }
  if (number < 1 || number > library_.patchCount) {
    console_.beep();
    return;
  }
  selection_.patchNo = static_cast<int>(number);
  state_.patchEntry.clear();
}

}  // namespace

void patchPrompt(Program& program) {
  Console& console = program.console;
  const Library& library = program.library;
  Selection& selection = program.selection;
  PatchPromptState& state = program.patchState;
  PatchPrompt prompt(console, library, selection, state);
  prompt.showHelp();
  Bytes exitKey;
  while (exitKey != keyEsc) {
    if (selection.patchNo != state.shownPatchNo) prompt.showCurrentPatch();
    console.locate(15, state.patchFieldColumn);
    const FieldExit exit = editField(console, state.patchEntry, patchKeys, kPatchFieldWidth);
    exitKey = exit.exitKey;

    if (exitKey == keyHome) {
      selection.patchNo = 1;
    } else if (exitKey == keyUp) {
      if (selection.patchNo < library.patchCount) ++selection.patchNo;
    } else if (exitKey == keyDown) {
      if (selection.patchNo > 1) --selection.patchNo;
    } else if (exitKey == keyPgUp) {
      prompt.nextSection();
    } else if (exitKey == keyPgDn) {
      prompt.previousSection();
    } else if (exitKey == keyTab) {
      prompt.searchForward();
    } else if (exitKey == keyEnter) {
      if (exit.untouched) {
        sendCurrentPatch(program);
      } else {
        prompt.selectByEntry();
      }
    } else if (exitKey == keyLeft) {
      locationDown(console, program.locationField, selection.k1Program);
    } else if (exitKey == keyRight) {
      locationUp(console, program.locationField, selection.k1Program);
    }
  }
}

}  // namespace vorquill
