#include "k1/transfer.h"

#include "k1/program_change.h"
#include "k1/sysex.h"
#include "midi/midi_status.h"
#include "midi/mpu401.h"

namespace vorquill {

int replyCode(const Bytes& replyText, int midiChannel) {
  if (replyText.empty()) return 0;
  const Bytes header{static_cast<char>(midi::kSysexStart), static_cast<char>(sysex::kKawaiId),
                     static_cast<char>(midiChannel - 1)};
  const auto found = replyText.find(header);
  // Without the header, the byte at its answer's place in the reply decides.
  const std::size_t position = found == Bytes::npos ? sysex::kFunctionOffset - 1 : found + header.size();
  return position < replyText.size() ? static_cast<unsigned char>(replyText[position]) : 0;
}

void programChange(Mpu401& mpu, int program, int channel) {
  mpu.mpuSendBytes(programChanges::message(program, channel));
}

SendOutcome sendSingle(PortIo& ports, Clock& clock, const Bytes& record, Destination destination,
                       const std::function<void(const SendOutcome&)>& answered) {
  Mpu401 mpu(ports, clock);
  SendOutcome outcome;
  try {
    mpu.mpuCommand(mpuReset);
    mpu.mpuCommand(mpuUartMode);
    programChange(mpu, programChanges::beforeSingleDump(destination.k1Program), destination.midiChannel);
    mpu.mpuSendBytes(dumpMessage(record, destination.k1Program, destination.midiChannel));
    // The budget runs from the moment the dump has left: a driver that takes
    // a message whole gives room again only when it is done with it.
    mpu.mpuWaitForRoom();
    outcome.replyText = mpu.mpuReceiveReply();
    outcome.replyCode = replyCode(outcome.replyText, destination.midiChannel);
    // No whole answer: an interface that has gone meanwhile is named, not
    // the K1.
    if (outcome.replyText.empty() || outcome.replyText.back() != static_cast<char>(midi::kSysexEnd)) {
      mpu.mpuWaitForRoom();
    }
    if (answered) answered(outcome);
    programChange(mpu, programChanges::afterSingleDump(destination.k1Program), destination.midiChannel);
    mpu.mpuCommand(mpuReset);
  } catch (const MidiInterfaceTimeout&) {
    // The drains that mpuCommand adds could run into the bound again.
    ports.writePort(mpuCommandPort, mpuReset);
    outcome = SendOutcome{true, Bytes(), 0};
  }
  return outcome;
}

}  // namespace vorquill
