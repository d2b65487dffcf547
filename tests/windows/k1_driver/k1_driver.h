#pragma once

// What the test MIDI driver for wine shows to the programs that use it, and
// how a test chooses the K1 at its far end. The driver is winek1test.drv,
// wine's audio driver "k1test" (HKCU\Software\Wine\Drivers, Audio).

namespace vorquill::k1driver {

// The name Windows shows for its one MIDI in and one MIDI out port, and the
// names with "numbered-names".
inline constexpr wchar_t kPortName[] = L"VQ-1 USB MIDI";
inline constexpr wchar_t kNumberedInName[] = L"MIDIIN2 (VQ-1)";
inline constexpr wchar_t kNumberedOutName[] = L"MIDIOUT2 (VQ-1)";

// Read whenever a program counts, looks at or opens the ports: a
// comma-separated list, empty for a K1 on channel 1 with a card and memory
// protect off.
//   protect          the K1 with memory protect on
//   nocard           the K1 without a card
//   silent           the K1 with its MIDI OUT not connected
//   channel=N        the K1's receive channel, 1 to 16
//   unplugged        the interface is not there: opens fail
//   unplug-after=N   the interface goes away once N bytes from the computer
//                    have crossed the wire to the K1
//   unplug-after-answer=N
//                    the interface goes away once N bytes from the K1 have
//                    crossed the wire to the computer (a buffer half filled
//                    comes back as it is)
//   back-after=MS    an interface that went away (unplug-after...) comes
//                    back MS milliseconds later at the same place, with
//                    the same K1 behind it; it stays then
//   clock=MS         a merger in front of MIDI IN puts a MIDI clock byte
//                    (F8) between the K1's bytes every MS milliseconds,
//                    inside its System Exclusive too
//   numbered-names   the ports are "MIDIIN2 (VQ-1)" and "MIDIOUT2 (VQ-1)",
//                    as some drivers name an interface's two
//   keeps-buffers    once the interface has gone, the buffers queued on its
//                    ports stay queued until a reset of the port (which
//                    gives them back done), and the port cannot be closed
//                    while they do, as some drivers do
// A setting that differs from the one in use plugs in another K1 (so it
// starts with the plausible patches again); the same one keeps the K1's
// memory from one open to the next.
//
// Once the interface has gone, whatever the program had queued comes back
// done (unless keeps-buffers), and every call on its open ports but a reset,
// the caps and the opens return MMSYSERR_NODRIVER; closing still works.
// Bytes that had not crossed the wire to the K1 when it went never reach
// it: a dump cut off so stays unfinished at the K1 until a status byte ends
// it, as the first byte of the next message after the interface is back
// does. Wine's winmm hands the driver's
// answers back unchanged, but it counts the ports once, when it starts:
// midiOutGetNumDevs stays 1 after the interface has gone (Windows counts
// again), and "unplugged" gives 0 only if it is set before winmm's first
// call in the process. A handle that has been closed is winmm's own
// MMSYSERR_INVALHANDLE.
inline constexpr char kSettingsVariable[] = "VORQUILL_TEST_MIDI";

// midiOutMessage(out, kLastProgramChange, (DWORD_PTR)&number, 0) with a
// DWORD `number`: the program number of the K1's last program change on its
// channel, or 0xFFFFFFFF when it has had none. DRVM_USER + 1.
inline constexpr unsigned kLastProgramChange = 0x4000 + 1;

// midiOutMessage(out, kQuietAfterDump, (DWORD_PTR)&microseconds, 0) with a
// DWORD: how long the line was quiet between the last byte of the last
// long message (midiOutLongMsg) leaving the wire and the next byte the
// computer sent; 0xFFFFFFFF while no byte has followed it. DRVM_USER + 2.
inline constexpr unsigned kQuietAfterDump = 0x4000 + 2;

// midiOutMessage(out, kAnswerGaps, (DWORD_PTR)&gaps, 0) with an AnswerGaps:
// for each answer of the K1 that a message from the computer followed, the
// time from the answer's last byte reaching the computer (the buffer it
// ended handed over) to the first byte of that message. What a program
// takes between an answer and its next request. DRVM_USER + 3.
struct AnswerGaps {
  unsigned long count = 0;
  unsigned long totalMicroseconds = 0;
  unsigned long longestMicroseconds = 0;
};
inline constexpr unsigned kAnswerGaps = 0x4000 + 3;

}  // namespace vorquill::k1driver
