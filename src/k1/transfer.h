#pragma once

#include <functional>

#include "common/bytes.h"
#include "common/clock.h"
#include "midi/port_io.h"

namespace vorquill {

class Mpu401;

// Where a one-program dump goes.
struct Destination {
  int midiChannel = 1;  // 1 to 16
  int k1Program = 0;    // 0 (IA1) to 127 (eD8)
};

// How a send ended.
struct SendOutcome {
  // The interface took no byte, or its input never ran dry: the send was
  // abandoned, and no answer was waited for.
  bool interfaceTimedOut = false;
  Bytes replyText;    // what came back, up to the first 0xF7, real-time bytes left out
  int replyCode = 0;  // the K1's answer byte; 0 when none came
};

// The answer byte after the first header F0 40 (channel - 1) in a reply;
// with no header, the reply's third byte; 0 when there is no such byte.
int replyCode(const Bytes& replyText, int midiChannel);

// A program change: C0 + channel - 1, the program number.
void programChange(Mpu401& mpu, int program, int channel);

// Sends an 87-byte record to the K1 as a one-program dump: reset and UART
// mode, a program change to the location after the destination, the dump,
// the answer (up to 0xF7, within the reply budget from the moment the
// interface has taken the dump's last byte), then `answered` with the
// outcome, the program change to the destination and a reset. When the
// interface does not respond the send stops at once, with one reset written
// straight to the command port, and `answered` is not called: an answer
// that did not come whole is told only once the interface has shown it is
// still there.
SendOutcome sendSingle(PortIo& ports, Clock& clock, const Bytes& record, Destination destination,
                       const std::function<void(const SendOutcome&)>& answered = nullptr);

}  // namespace vorquill
