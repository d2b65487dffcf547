#include "console/key_sequences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"

namespace vorquill {
namespace {

// The keys a run of bytes gives, and whether an Esc is still held back
// while more may come; then, once settled, what is left.
struct Decoded {
  std::vector<Bytes> keys;
  bool holding = false;
  std::vector<Bytes> settled;
};

Decoded decode(const Bytes& bytes) {
  KeySequenceDecoder decoder;
  for (const char byte : bytes) decoder.add(byte);
  Decoded decoded;
  for (Bytes key = decoder.next(false); !key.empty(); key = decoder.next(false)) decoded.keys.push_back(key);
  decoded.holding = decoder.holding();
  for (Bytes key = decoder.next(true); !key.empty(); key = decoder.next(true)) decoded.settled.push_back(key);
  return decoded;
}

TEST(KeySequences, TheBytesOfATerminalBecomePcKeys) {
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<Bytes> keys;
    bool holding;
    std::vector<Bytes> settled;
  } cases[] = {
      {"letters", "kq", {"k", "q"}, false, {}},
      {"Enter as CR or LF", "\r\n", {keyEnter, keyEnter}, false, {}},
      {"Ctrl-C", "\x03", {"\x03"}, false, {}},
      {"the arrows, normal and application mode", "\x1B[C\x1B[D\x1BOC", {keyRight, keyLeft, keyRight}, false, {}},
      {"Page Down and F5 with parameters", "\x1B[6~\x1B[15~", {keyPgDn, extendedKey(scanCode::f5)}, false, {}},
      // An Esc alone waits: it may still begin a sequence.
      {"Esc alone", "\x1B", {}, true, {keyEsc}},
      {"Esc and [ so far", "\x1B[", {}, true, {keyEsc, "["}},
      {"Esc then a letter", "\x1Bq", {keyEsc, "q"}, false, {}},
      {"Esc Esc", "\x1B\x1B", {keyEsc}, true, {keyEsc}},
      // A sequence no PC key stands for goes whole, and what follows stays.
      {"an unknown sequence", "\x1B[99~k", {"k"}, false, {}},
      {"a broken sequence", "\x1B[1\x01", {keyEsc, "[", "1", "\x01"}, false, {}},
  };
  for (const auto& c : cases) {
    const Decoded decoded = decode(c.bytes);
    EXPECT_EQ(decoded.keys, c.keys) << c.what;
    EXPECT_EQ(decoded.holding, c.holding) << c.what;
    EXPECT_EQ(decoded.settled, c.settled) << c.what;
  }
}

TEST(KeySequences, EachSequenceIsThePcKeyTheConsoleGives) {
  EXPECT_EQ(pcKeyForSequence("[A"), keyUp);
  EXPECT_EQ(pcKeyForSequence("OH"), keyHome);
  EXPECT_EQ(pcKeyForSequence("[5~"), keyPgUp);
  EXPECT_EQ(pcKeyForSequence("[Z"), extendedKey(scanCode::shiftTab));
  EXPECT_EQ(pcKeyForSequence("[9~"), "");
  EXPECT_EQ(pcKeyForSequence(""), "");
}

}  // namespace
}  // namespace vorquill
