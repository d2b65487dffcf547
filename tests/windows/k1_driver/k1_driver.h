#pragma once

// What the test MIDI driver for wine shows to the programs that use it, and
// how a test chooses the K1 at its far end. The driver is winek1test.drv,
// wine's audio driver "k1test" (HKCU\Software\Wine\Drivers, Audio).

namespace vorquill::k1driver {

// The name Windows shows for its one MIDI in and one MIDI out port.
inline constexpr wchar_t kPortName[] = L"VQ-1 USB MIDI";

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
// A setting that differs from the one in use plugs in another K1 (so it
// starts with the plausible patches again); the same one keeps the K1's
// memory from one open to the next.
//
// Once the interface has gone, whatever the program had queued comes back
// done, and every call on its open ports, the caps and the opens return
// MMSYSERR_NODRIVER; closing still works. Bytes that had not crossed the
// wire to the K1 when it went never reach it: a dump cut off so stays
// unfinished at the K1 until a status byte ends it, as the first byte of
// the next message after the interface is back does. Wine's winmm hands the driver's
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

}  // namespace vorquill::k1driver
