#pragma once

namespace vorquill {

// The words both programs give the K1's answers to a dump and its silence:
// vorquill shows them on row 13 after "...", vorquill-library in its
// reports, and the README quotes them to K1 owners.
namespace answerText {
inline constexpr char kSent[] = "Sent to K1";
inline constexpr char kNotResponding[] = "K1 not responding";
inline constexpr char kWriteError[] = "K1 write error";
inline constexpr char kMemoryProtect[] = "K1 memory protect on";
inline constexpr char kNoCard[] = "No card in K1";
// An interface that takes no byte, or floods its input: no answer can come.
inline constexpr char kInterfaceNotResponding[] = "MIDI interface not responding";
}  // namespace answerText

// The text for a write answer code, 0 for no answer: "" for a code that is
// no answer of the K1's.
const char* answerTextOf(int replyCode);

}  // namespace vorquill
