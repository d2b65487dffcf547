#include "host/windows/console/console_keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "console/key_sequences.h"
#include "console/keys.h"

namespace vorquill {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

struct VirtualKeyEntry {
  WORD virtualKey;
  unsigned char code;
};

// The keys the PC gives as NUL and a code, by virtual key so that a
// record without its scan code (one a program made) reads the same. The
// codes are the PC's scan codes, F11 and F12 as its BIOS gives them.
// clang-format off
const std::array<VirtualKeyEntry, 22> kExtendedKeys = {{
    {VK_UP, scanCode::up},       {VK_DOWN, scanCode::down},   {VK_LEFT, scanCode::left},
    {VK_RIGHT, scanCode::right}, {VK_PRIOR, scanCode::pageUp}, {VK_NEXT, scanCode::pageDown},
    {VK_HOME, scanCode::home},   {VK_END, scanCode::end},     {VK_INSERT, scanCode::insert},
    {VK_DELETE, scanCode::del},
    {VK_F1, scanCode::f1},       {VK_F2, scanCode::f2},       {VK_F3, scanCode::f3},
    {VK_F4, scanCode::f4},       {VK_F5, scanCode::f5},       {VK_F6, scanCode::f6},
    {VK_F7, scanCode::f7},       {VK_F8, scanCode::f8},       {VK_F9, scanCode::f9},
    {VK_F10, scanCode::f10},     {VK_F11, scanCode::f11},     {VK_F12, scanCode::f12},
}};
// clang-format on

// The press of a key-down record, or nothing.
std::optional<KeyPress> pressOf(const KEY_EVENT_RECORD& record) {
  const DWORD state = record.dwControlKeyState;
  const WORD virtualKey = record.wVirtualKeyCode;
  const wchar_t character = record.uChar.UnicodeChar;
  const bool modified = (state & (kCtrl | kAlt | SHIFT_PRESSED)) != 0;
  if (virtualKey == VK_ESCAPE) return KeyPress{keyEsc, 0, true};
  if (virtualKey == VK_TAB && (state & SHIFT_PRESSED) && !(state & (kCtrl | kAlt)))
    return KeyPress{extendedKey(scanCode::shiftTab)};
  for (const auto& entry : kExtendedKeys) {
    // With a modifier the PC has other codes, that no prompt uses; a
    // terminal gives none of them either.
    if (entry.virtualKey == virtualKey)
      return modified ? std::nullopt : std::optional(KeyPress{extendedKey(entry.code)});
  }
  // Ctrl-Break reaches the control handler as well; taken there alone.
  if (virtualKey == VK_CANCEL || character == 0) return std::nullopt;
  // Alt with a key is none of the PC's keys a prompt uses; AltGr (Ctrl and
  // Alt) types characters.
  if ((state & kAlt) && !(state & kCtrl)) return std::nullopt;
  return KeyPress{pcKeyForCharacter(character), character};
}

}  // namespace

std::vector<KeyPress> keyPresses(const KEY_EVENT_RECORD& record) {
  std::vector<KeyPress> presses;
  if (!record.bKeyDown) {
    // Alt and the keypad's digits type their character as Alt is let go.
    if (record.wVirtualKeyCode == VK_MENU && record.uChar.UnicodeChar != 0) {
      presses.push_back(KeyPress{pcKeyForCharacter(record.uChar.UnicodeChar), record.uChar.UnicodeChar});
    }
    return presses;
  }
  const auto press = pressOf(record);
  if (!press) return presses;
  std::size_t count = std::max<std::size_t>(record.wRepeatCount, 1);
  if (press->escape && (record.dwControlKeyState & kAlt)) count *= 2;  // wine's Alt+Esc is Esc Esc
  presses.assign(count, *press);
  return presses;
}

Bytes pcKeyForSequence(const std::wstring& sequence) {
  // The sequences are ASCII: a character beyond it is in none.
  std::string bytes;
  for (const wchar_t character : sequence) {
    if (character > 0x7E) return Bytes();
    bytes += static_cast<char>(character);
  }
  return pcKeyForSequence(std::string_view(bytes));
}

void KeyDecoder::add(const KEY_EVENT_RECORD& record) {
  for (KeyPress& press : keyPresses(record)) pending_.push_back(std::move(press));
}

Bytes KeyDecoder::next(bool settled) {
  while (!pending_.empty()) {
    if (!pending_.front().escape) {
      const Bytes key = pending_.front().key;
      pending_.pop_front();
      if (!key.empty()) return key;
      continue;
    }
    const wchar_t introducer = pending_.size() > 1 && !pending_[1].escape ? pending_[1].character : 0;
    if (pending_.size() == 1 && !settled) return Bytes();
    if (introducer != L'[' && introducer != L'O') {
      pending_.pop_front();
      return keyEsc;
    }
    // CSI: parameter and intermediate bytes up to a final byte 0x40-0x7E;
    // SS3: one byte.
    std::wstring sequence(1, introducer);
    std::size_t end = 0;
    bool broken = false;
    for (std::size_t i = 2; i < pending_.size(); ++i) {
      const wchar_t character = pending_[i].escape ? 0 : pending_[i].character;
      if (character >= 0x40 && character <= 0x7E) {
        sequence += character;
        end = i;
        break;
      }
      if (introducer != L'[' || character < 0x20 || character > 0x3F) {
        broken = true;
        break;
      }
      sequence += character;
    }
    if (end == 0) {
      if (!broken && !settled) return Bytes();  // the rest may still come
      // No sequence: the Esc was a key of its own, and what came after it too.
      pending_.pop_front();
      return keyEsc;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    const Bytes key = pcKeyForSequence(sequence);
    if (!key.empty()) return key;
  }
  return Bytes();
}

}  // namespace vorquill
