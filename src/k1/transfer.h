#pragma once

#include "common/bytes.h"

namespace vorquill {

class Mpu401;
struct Program;

// K1 System Exclusive framing.
constexpr unsigned char kSysexStart = 0xF0;
constexpr unsigned char kSysexEnd = 0xF7;
constexpr unsigned char kKawaiId = 0x40;
constexpr unsigned char kOneProgramDump = 0x20;
constexpr unsigned char kK1Group = 0x00;
constexpr unsigned char kK1Machine = 0x03;
constexpr int kDumpLength = 97;

// The K1's answers to a dump.
constexpr int kReplyWriteComplete = 0x40;
constexpr int kReplyWriteError = 0x41;
constexpr int kReplyProtected = 0x42;
constexpr int kReplyNoCard = 0x43;

// (0xA5 + the record's bytes as values 0 to 255) AND 0x7F.
int dumpChecksum(const Bytes& record);
// The 97-byte one-program dump of an 87-byte record to k1Program on
// midiChannel.
Bytes dumpMessage(const Bytes& record, int k1Program, int midiChannel);
// The answer byte after the first header F0 40 (channel - 1) in a reply;
// with no header, the reply's third byte; 0 when there is no such byte.
int replyCode(const Bytes& replyText, int midiChannel);
// What row 13 shows after "..." for an answer: "" for codes not known.
Bytes replyMessage(int replyCode);

// A program change: C0 + channel - 1, the program number.
void programChange(Mpu401& mpu, int program, int channel);

// Sends the current patch to k1Program and shows the outcome on row 13
// from column 6.
void sendCurrentPatch(Program& program);

}  // namespace vorquill
