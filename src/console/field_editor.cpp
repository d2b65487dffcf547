#include "console/field_editor.h"

#include "console/console.h"
#include "console/keys.h"

namespace vorquill {
namespace {

constexpr int kMarkerColour = 31;  // bright white, blinking
constexpr int kTextColour = 7;
const Bytes kMarker = "_";

bool isPrintable(const Bytes& key) { return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32; }

}  // namespace

bool isExitKey(const Bytes& key, const Bytes& exitKeySet) {
  return !key.empty() && static_cast<unsigned char>(key[0]) < 32 && exitKeySet.find(key) != Bytes::npos;
}

FieldExit editField(Console& console, Bytes& text, const Bytes& exitKeySet, int width) {
  const int startColumn = console.cursorColumn();
  const int row = console.cursorRow();
  console.printText(text + Bytes(static_cast<std::size_t>(width) - text.size(), ' '));
  console.locate(row, startColumn + static_cast<int>(text.size()));
  bool untouched = true;

  Bytes key = console.waitForKey();
  while (!isExitKey(key, exitKeySet)) {
    console.setColor(kMarkerColour);
    console.printText(kMarker);
    console.setColor(kTextColour);
    console.locate(row, console.cursorColumn() - 1);

    if (isPrintable(key)) {
      if (untouched) {  // the first key replaces the default text
        console.locate(row, startColumn);
        console.printText(Bytes(static_cast<std::size_t>(width) + 1, ' '));
        console.locate(row, startColumn);
        text.clear();
      }
      if (console.cursorColumn() < startColumn + width) {
        console.printText(key);
        text += key;
      } else {
        console.beep();
      }
    } else if (key == keyBackspace && console.cursorColumn() > startColumn) {
      text.resize(static_cast<std::size_t>(console.cursorColumn() - startColumn - 1));
      console.printText(" ");  // over the marker; the dropped character stays shown
      console.locate(row, console.cursorColumn() - 2);
    }
    untouched = false;
    key = console.waitForKey();
  }
  console.printText(" ");
  console.locate(row, startColumn);
  return FieldExit{key, untouched};
}

}  // namespace vorquill
