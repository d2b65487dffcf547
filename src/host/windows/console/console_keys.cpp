#include "host/windows/console/console_keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "console/keys.h"

namespace vorquill {
namespace {

constexpr DWORD kCtrl = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

Bytes extended(unsigned char code) { return Bytes{'\0', static_cast<char>(code)}; }

struct VirtualKeyEntry {
  WORD virtualKey;
  unsigned char code;
};

// The keys the PC gives as NUL and a code, by virtual key so that a
// record without its scan code (one a program made) reads the same. The
// codes are the PC's scan codes, F11 and F12 as its BIOS gives them.
// clang-format off
const std::array<VirtualKeyEntry, 22> kExtendedKeys = {{
    {VK_UP, 0x48},    {VK_DOWN, 0x50},  {VK_LEFT, 0x4B},   {VK_RIGHT, 0x4D},
    {VK_PRIOR, 0x49}, {VK_NEXT, 0x51},  {VK_HOME, 0x47},   {VK_END, 0x4F},
    {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
    {VK_F1, 0x3B},    {VK_F2, 0x3C},    {VK_F3, 0x3D},     {VK_F4, 0x3E},
    {VK_F5, 0x3F},    {VK_F6, 0x40},    {VK_F7, 0x41},     {VK_F8, 0x42},
    {VK_F9, 0x43},    {VK_F10, 0x44},   {VK_F11, 0x85},    {VK_F12, 0x86},
}};

// What terminals send after Esc for those keys.
const std::array<std::pair<const wchar_t*, unsigned char>, 37> kSequences = {{
    {L"[A", 0x48},   {L"[B", 0x50},   {L"[C", 0x4D},   {L"[D", 0x4B},
    {L"OA", 0x48},   {L"OB", 0x50},   {L"OC", 0x4D},   {L"OD", 0x4B},
    {L"[H", 0x47},   {L"[F", 0x4F},   {L"OH", 0x47},   {L"OF", 0x4F},
    {L"[1~", 0x47},  {L"[7~", 0x47},  {L"[4~", 0x4F},  {L"[8~", 0x4F},
    {L"[2~", 0x52},  {L"[3~", 0x53},  {L"[5~", 0x49},  {L"[6~", 0x51},
    {L"OP", 0x3B},   {L"OQ", 0x3C},   {L"OR", 0x3D},   {L"OS", 0x3E},
    {L"[11~", 0x3B}, {L"[12~", 0x3C}, {L"[13~", 0x3D}, {L"[14~", 0x3E},
    {L"[15~", 0x3F}, {L"[17~", 0x40}, {L"[18~", 0x41}, {L"[19~", 0x42},
    {L"[20~", 0x43}, {L"[21~", 0x44}, {L"[23~", 0x85}, {L"[24~", 0x86},
    {L"[Z", 0x0F},  // Shift-Tab
}};
// clang-format on

Bytes pcKeyForCharacter(wchar_t character) {
  if (character == 0x7F) return keyBackspace;  // Ctrl+Backspace, and terminals' Backspace
  if (character < 0x20) return Bytes(1, static_cast<char>(character));
  const auto byte = cp437ByteFor(character);
  return byte ? Bytes(1, static_cast<char>(*byte)) : Bytes();
}

// The press of a key-down record, or nothing.
std::optional<KeyPress> pressOf(const KEY_EVENT_RECORD& record) {
  const DWORD state = record.dwControlKeyState;
  const WORD virtualKey = record.wVirtualKeyCode;
  const wchar_t character = record.uChar.UnicodeChar;
  const bool modified = (state & (kCtrl | kAlt | SHIFT_PRESSED)) != 0;
  if (virtualKey == VK_ESCAPE) return KeyPress{keyEsc, 0, true};
  if (virtualKey == VK_TAB && (state & SHIFT_PRESSED) && !(state & (kCtrl | kAlt))) return KeyPress{extended(0x0F)};
  for (const auto& entry : kExtendedKeys) {
    // With a modifier the PC has other codes, that no prompt uses; a
    // terminal gives none of them either.
    if (entry.virtualKey == virtualKey) return modified ? std::nullopt : std::optional(KeyPress{extended(entry.code)});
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
  for (const auto& [text, code] : kSequences) {
    if (sequence == text) return extended(code);
  }
  return Bytes();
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
