#include "k1/transfer.h"

#include "flow/program.h"
#include "k1/mpu401.h"

namespace vorquill {
namespace {

constexpr int kStatusRow = 13;
constexpr int kStatusColumn = 6;
const Bytes kTrailingBlanks(20, ' ');

}  // namespace

int dumpChecksum(const Bytes& record) {
  int sum = 0xA5;
  for (const char byte : record) sum += static_cast<unsigned char>(byte);
  return sum & 0x7F;
}

Bytes dumpMessage(const Bytes& record, int k1Program, int midiChannel) {
  Bytes message;
  message.reserve(kDumpLength);
  message += static_cast<char>(kSysexStart);
  message += static_cast<char>(kKawaiId);
  message += static_cast<char>(midiChannel - 1);
  message += static_cast<char>(kOneProgramDump);
  message += static_cast<char>(kK1Group);
  message += static_cast<char>(kK1Machine);
  message += static_cast<char>(k1Program / 64);  // 0: groups I and i, 1: E and e
  message += static_cast<char>(k1Program & 63);
  message += record;
  message += static_cast<char>(dumpChecksum(record));
  message += static_cast<char>(kSysexEnd);
  return message;
}

int replyCode(const Bytes& replyText, int midiChannel) {
  if (replyText.empty()) return 0;
  const Bytes header{static_cast<char>(kSysexStart), static_cast<char>(kKawaiId), static_cast<char>(midiChannel - 1)};
  const auto found = replyText.find(header);
  const std::size_t position = found == Bytes::npos ? 2 : found + header.size();
  return position < replyText.size() ? static_cast<unsigned char>(replyText[position]) : 0;
}

Bytes replyMessage(int replyCode) {
  switch (replyCode) {
    case 0: return "K1 not responding";
    case kReplyWriteComplete: return "Sent to K1";
    case kReplyWriteError: return "K1 write error";
    case kReplyProtected: return "K1 memory protect on";
    case kReplyNoCard: return "No card in K1";
    default: return Bytes();
  }
}

void programChange(Mpu401& mpu, int program, int channel) {
  mpu.mpuSendBytes(Bytes{static_cast<char>(0xC0 + channel - 1), static_cast<char>(program)});
}

void sendCurrentPatch(Program& program) {
  Console& console = program.console;
  const Library& library = program.library;
  console.locate(kStatusRow, kStatusColumn);
  const int recordNo = library.recordOfPatch(program.patchNo);
  if (recordNo == 0) {
    console.printText("...Patch not in data file");
    console.beep();
    return;
  }
  const Bytes patchRecord = library.readDataRecord(recordNo);
  if (patchRecord.size() < static_cast<std::size_t>(libraryFormat::recordSize)) {
    // The data file's incomplete last record: a dump needs all 87 bytes.
    console.printText("...Patch record incomplete");
    console.beep();
    return;
  }
  console.locate(kStatusRow, kStatusColumn);
  console.printText("Sending..." + Bytes(30, ' '));

  Mpu401 mpu(program.ports, program.clock);
  try {
    mpu.mpuCommand(mpuReset);
    mpu.mpuCommand(mpuUartMode);
    programChange(mpu, (program.k1Program + 1) & 127, program.midiChannel);
    mpu.mpuSendBytes(dumpMessage(patchRecord, program.k1Program, program.midiChannel));
    Bytes replyText;
    mpu.mpuReceiveReply(replyText);
    console.locate(kStatusRow, kStatusColumn);
    console.printText("...");
    console.printText(replyMessage(replyCode(replyText, program.midiChannel)));
    console.printText(kTrailingBlanks);
    programChange(mpu, program.k1Program, program.midiChannel);
    mpu.mpuCommand(mpuReset);
  } catch (const MidiInterfaceTimeout&) {
    // Abandoned at once: the reset goes straight to the command port, as
    // the drains that mpuCommand adds could run into the bound again.
    program.ports.writePort(mpuCommandPort, mpuReset);
    console.locate(kStatusRow, kStatusColumn);
    console.printText("...MIDI interface not responding" + kTrailingBlanks);
    console.beep();
  }
}

}  // namespace vorquill
