#include "host/windows/console/console_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace vorquill {
namespace {

KEY_EVENT_RECORD record(WORD virtualKey, WORD scanCode, wchar_t character, DWORD state = 0, bool down = true,
                        WORD repeat = 1) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down ? TRUE : FALSE;
  key.wRepeatCount = repeat;
  key.wVirtualKeyCode = virtualKey;
  key.wVirtualScanCode = scanCode;
  key.uChar.UnicodeChar = character;
  key.dwControlKeyState = state;
  return key;
}

// What a terminal's byte becomes under wine: a key press typing it.
KEY_EVENT_RECORD typed(wchar_t character) { return record(0, 0, character); }
const KEY_EVENT_RECORD kEsc = record(VK_ESCAPE, 0x01, 0);  // wine gives Esc no character

Bytes extended(int code) { return Bytes{'\0', static_cast<char>(code)}; }

// Every key string the records give once nothing more is coming.
std::vector<Bytes> keysOf(const std::vector<KEY_EVENT_RECORD>& records) {
  KeyDecoder decoder;
  for (const auto& key : records) decoder.add(key);
  std::vector<Bytes> keys;
  for (Bytes key; !(key = decoder.next(true)).empty();) keys.push_back(key);
  return keys;
}

struct RecordCase {
  const char* what;
  KEY_EVENT_RECORD key;
  std::vector<Bytes> keys;
};

TEST(ConsoleKeys, RecordsGiveThePcKeyStrings) {
  const RecordCase cases[] = {
      {"Up", record(VK_UP, 0x48, 0), {keyUp}},
      {"Down", record(VK_DOWN, 0x50, 0), {keyDown}},
      {"Left, keypad with NumLock off", record(VK_LEFT, 0x4B, 0), {keyLeft}},
      {"Right, the grey key", record(VK_RIGHT, 0x4D, 0, ENHANCED_KEY), {keyRight}},
      {"PgUp", record(VK_PRIOR, 0x49, 0), {keyPgUp}},
      {"PgDn", record(VK_NEXT, 0x51, 0), {keyPgDn}},
      {"Home", record(VK_HOME, 0x47, 0), {keyHome}},
      {"End", record(VK_END, 0x4F, 0), {extended(0x4F)}},
      {"Insert", record(VK_INSERT, 0x52, 0), {extended(0x52)}},
      {"Delete, with NumLock on", record(VK_DELETE, 0x53, 0, NUMLOCK_ON | ENHANCED_KEY), {extended(0x53)}},
      {"F1", record(VK_F1, 0x3B, 0), {extended(0x3B)}},
      {"F10", record(VK_F10, 0x44, 0), {extended(0x44)}},
      {"F11 as the BIOS gives it", record(VK_F11, 0x57, 0), {extended(0x85)}},
      {"F12", record(VK_F12, 0x58, 0), {extended(0x86)}},
      {"a letter", record('A', 0x1E, L'a'), {"a"}},
      {"a capital", record('A', 0x1E, L'A', SHIFT_PRESSED | CAPSLOCK_ON), {"A"}},
      {"a digit on the keypad", record(VK_NUMPAD8, 0x48, L'8', NUMLOCK_ON), {"8"}},
      {"Enter", record(VK_RETURN, 0x1C, L'\r'), {keyEnter}},
      {"Enter on the keypad", record(VK_RETURN, 0x1C, L'\r', ENHANCED_KEY), {keyEnter}},
      {"Backspace", record(VK_BACK, 0x0E, L'\b'), {keyBackspace}},
      {"Ctrl+Backspace", record(VK_BACK, 0x0E, 0x7F, LEFT_CTRL_PRESSED), {keyBackspace}},
      {"Tab", record(VK_TAB, 0x0F, L'\t'), {keyTab}},
      {"Shift+Tab", record(VK_TAB, 0x0F, L'\t', SHIFT_PRESSED), {extended(0x0F)}},
      {"Esc as Windows gives it", record(VK_ESCAPE, 0x01, 0x1B), {keyEsc}},
      {"Esc as wine gives it", kEsc, {keyEsc}},
      {"Esc Esc, which wine reads as Alt+Esc", record(VK_ESCAPE, 0x01, 0x1B, LEFT_ALT_PRESSED), {keyEsc, keyEsc}},
      {"Ctrl-C with processed input off", record('C', 0x2E, 0x03, LEFT_CTRL_PRESSED), {"\x03"}},
      {"a code page 437 letter", record(0, 0, L'\u00E9'), {"\x82"}},
      {"a box-drawing character", record(0, 0, L'\u2554'), {"\xC9"}},
      {"a character code page 437 lacks", record(0, 0, L'\u20AC'), {}},
      {"AltGr types characters", record('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {"@"}},
      {"Alt with a letter is no key", record('X', 0x2D, L'x', LEFT_ALT_PRESSED), {}},
      {"Alt and keypad digits type on Alt's release", record(VK_MENU, 0x38, L'\u00E9', 0, false), {"\x82"}},
      {"a release", record(VK_UP, 0x48, 0, 0, false), {}},
      {"a letter's release", record('A', 0x1E, L'a', 0, false), {}},
      {"Shift alone", record(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), {}},
      {"Ctrl-Break, taken by the control handler", record(VK_CANCEL, 0x46, 0x03, LEFT_CTRL_PRESSED), {}},
      {"Shift+Up", record(VK_UP, 0x48, 0, SHIFT_PRESSED), {}},
      {"Ctrl+Left", record(VK_LEFT, 0x4B, 0, LEFT_CTRL_PRESSED), {}},
      {"Alt+F4", record(VK_F4, 0x3E, 0, LEFT_ALT_PRESSED), {}},
      {"what wine makes of a sequence it does not know", record(0, 0, 0), {}},
      {"a held key, repeated", record('A', 0x1E, L'a', 0, true, 3), {"a", "a", "a"}},
  };
  for (const auto& test : cases) EXPECT_EQ(keysOf({test.key}), test.keys) << test.what;
}

struct SequenceCase {
  const char* what;
  std::vector<KEY_EVENT_RECORD> records;
  std::vector<Bytes> keys;
};

TEST(ConsoleKeys, EscapeSequencesThatArriveAsCharactersAreTheirKeys) {
  const auto shifted = [](wchar_t character) {
    return std::vector<KEY_EVENT_RECORD>{
        record(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), record(VK_OEM_3, 0x29, character, SHIFT_PRESSED),
        record(VK_OEM_3, 0x29, character, SHIFT_PRESSED, false), record(VK_SHIFT, 0x2A, 0, 0, false)};
  };
  std::vector<KEY_EVENT_RECORD> home = {kEsc, record(VK_ESCAPE, 0x01, 0, 0, false), typed(L'['), typed(L'1')};
  for (const auto& key : shifted(L'~')) home.push_back(key);
  const SequenceCase cases[] = {
      {"Home as tmux sends it, Shift and releases around its tilde", home, {keyHome}},
      {"End as tmux sends it", {kEsc, typed(L'['), typed(L'4'), typed(L'~')}, {extended(0x4F)}},
      {"Home as xterm sends it", {kEsc, typed(L'['), typed(L'H')}, {keyHome}},
      {"End in application mode", {kEsc, typed(L'O'), typed(L'F')}, {extended(0x4F)}},
      {"Up", {kEsc, typed(L'['), typed(L'A')}, {keyUp}},
      {"F5", {kEsc, typed(L'['), typed(L'1'), typed(L'5'), typed(L'~')}, {extended(0x3F)}},
      {"a sequence no PC key stands for is taken whole",
       {kEsc, typed(L'['), typed(L'1'), typed(L';'), typed(L'5'), typed(L'H'), typed(L'x')},
       {"x"}},
      {"a lone Esc", {kEsc}, {keyEsc}},
      {"Esc Esc", {kEsc, kEsc}, {keyEsc, keyEsc}},
      {"Esc, then a key", {kEsc, record('X', 0x2D, L'x')}, {keyEsc, "x"}},
      {"Esc, then an arrow key", {kEsc, record(VK_UP, 0x48, 0)}, {keyEsc, keyUp}},
      {"Esc and [ with nothing after them", {kEsc, typed(L'[')}, {keyEsc, "["}},
      {"Esc and [ broken off by another Esc", {kEsc, typed(L'['), kEsc}, {keyEsc, "[", keyEsc}},
      {"Esc and O broken off by a digit", {kEsc, typed(L'O'), typed(L'1')}, {keyEsc, "O", "1"}},
  };
  for (const auto& test : cases) EXPECT_EQ(keysOf(test.records), test.keys) << test.what;
}

TEST(ConsoleKeys, AnEscIsHeldOnlyWhileTheRestOfASequenceMayCome) {
  KeyDecoder decoder;
  decoder.add(kEsc);
  EXPECT_EQ(decoder.next(false), "");
  EXPECT_TRUE(decoder.holding());
  decoder.add(typed(L'['));
  EXPECT_EQ(decoder.next(false), "") << "Esc [ may begin a sequence";
  decoder.add(typed(L'4'));
  decoder.add(typed(L'~'));
  EXPECT_EQ(decoder.next(false), extended(0x4F));
  EXPECT_FALSE(decoder.holding());

  decoder.add(kEsc);
  EXPECT_EQ(decoder.next(false), "");
  EXPECT_EQ(decoder.next(true), keyEsc) << "nothing came in time: a lone Esc";
  EXPECT_FALSE(decoder.holding());

  // The first of two is not held: what follows it is no sequence.
  decoder.add(kEsc);
  decoder.add(kEsc);
  EXPECT_EQ(decoder.next(false), keyEsc);
  EXPECT_EQ(decoder.next(false), "");
  EXPECT_EQ(decoder.next(true), keyEsc);
  EXPECT_EQ(decoder.next(true), "");
}

TEST(ConsoleKeys, SequencesNameTheExtendedKeys) {
  EXPECT_EQ(pcKeyForSequence(L"[1~"), keyHome);
  EXPECT_EQ(pcKeyForSequence(L"[7~"), keyHome);
  EXPECT_EQ(pcKeyForSequence(L"OH"), keyHome);
  EXPECT_EQ(pcKeyForSequence(L"[8~"), extended(0x4F));
  EXPECT_EQ(pcKeyForSequence(L"[6~"), keyPgDn);
  EXPECT_EQ(pcKeyForSequence(L"OP"), extended(0x3B));
  EXPECT_EQ(pcKeyForSequence(L"[24~"), extended(0x86));
  EXPECT_EQ(pcKeyForSequence(L"[Z"), extended(0x0F));
  EXPECT_EQ(pcKeyForSequence(L"[16~"), "");
  EXPECT_EQ(pcKeyForSequence(L"[1;2A"), "");
}

}  // namespace
}  // namespace vorquill
