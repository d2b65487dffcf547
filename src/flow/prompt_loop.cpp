#include "flow/prompt_loop.h"

#include <string>

#include "common/numeric_value.h"
#include "console/field_editor.h"
#include "console/keys.h"
#include "flow/patch_prompt.h"
#include "flow/program.h"
#include "k1/location.h"

namespace vorquill {
namespace {

constexpr int kChannelFieldWidth = 2;
constexpr int kLocationFieldWidth = 3;
constexpr int kLocationRow = 6;

// After the patch prompt: its help rows blanked up to the field's end.
void blankPatchHelp(Console& console, int patchFieldColumn) {
  for (int row = 15; row <= 18; ++row) {
    console.locate(row, 1);
    console.printText(Bytes(static_cast<std::size_t>(10 + patchFieldColumn), ' '));
    console.newLine();
  }
}

}  // namespace

bool channelPrompt(Console& console, Selection& selection, Bytes& channelText) {
  console.locate(4, 10);
  console.printText("MIDI Channel for K1 or ESC to quit:");
  const std::string digits = std::to_string(selection.midiChannel);
  channelText = digits.substr(digits.size() - 1);
  for (;;) {
    const FieldExit exit = editField(console, channelText, keyEsc + keyEnter, kChannelFieldWidth);
    if (exit.exitKey == keyEsc) {
      console.clearScreen();
      return false;
    }
    const double channel = roundHalfEven(numericValue(channelText));
    if (channel >= 1 && channel <= 16) {
      selection.midiChannel = static_cast<int>(channel);
      return true;
    }
    console.beep();
  }
}

void showIndexHeader(Console& console, const Library& library) {
  const auto length = static_cast<std::size_t>(library.lineLength);
  for (int line = 1; line <= 2; ++line) {
    const Bytes text = library.indexFile->readAt(static_cast<std::int64_t>(line) * library.lineLength, length);
    console.locate(9 + line, 1);
    console.printGlyphs(text.substr(0, length - 2));
  }
}

void showLocation(Console& console, LocationField& field, int k1Program) {
  field.text = formatLocation(k1Program);
  console.locate(kLocationRow, field.column);
  console.printText(field.text);
}

void locationDown(Console& console, LocationField& field, int& k1Program) {
  k1Program = locationBelow(k1Program);
  showLocation(console, field, k1Program);
}

void locationUp(Console& console, LocationField& field, int& k1Program) {
  k1Program = locationAbove(k1Program);
  showLocation(console, field, k1Program);
}

void locationPrompt(Program& program) {
  Console& console = program.console;
  LocationField& field = program.locationField;
  int& k1Program = program.selection.k1Program;
  console.locate(kLocationRow, 10);
  console.printText("Enter K1 Patch Location (IA1/iA1...ED8/eD8): ");
  field.column = console.cursorColumn();
  console.locate(7, 10);
  console.printText("(or ");
  console.printText(glyphsLeftRight);
  console.printText(" to adjust;  ESC to quit)");

  for (;;) {
    field.text = formatLocation(k1Program);
    for (bool entered = false; !entered;) {
      console.locate(kLocationRow, field.column);
      const Bytes exitKey = editField(console, field.text, locationKeys, kLocationFieldWidth).exitKey;
      if (exitKey == keyEsc) {
        console.clearScreen();
        return;
      }
      if (exitKey == keyEnter) {
        if (const auto location = parseLocation(field.text)) {
          k1Program = *location;
          patchPrompt(program);
          blankPatchHelp(console, program.patchState.patchFieldColumn);
          entered = true;
        } else {
          console.beep();
        }
      } else if (exitKey == keyLeft) {
        locationDown(console, field, k1Program);
      } else if (exitKey == keyRight) {
        locationUp(console, field, k1Program);
      }
    }
  }
}

void promptLoop(Program& program) {
  if (!channelPrompt(program.console, program.selection, program.channelText)) return;
  showIndexHeader(program.console, program.library);
  locationPrompt(program);
}

}  // namespace vorquill
