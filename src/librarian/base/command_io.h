#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "common/clock.h"
#include "host/key_input.h"
#include "midi/port_io.h"

namespace vorquill::tool {

// The name every message of the tool begins with.
inline constexpr const char* kProgramName = "vorquill-library";

// A stream that takes everything and keeps nothing: what --quiet leaves out.
inline std::ostream& discarded() {
  struct Discarding : std::streambuf {
    int overflow(int c) override { return traits_type::not_eof(c); }
  };
  thread_local Discarding buffer;
  thread_local std::ostream stream(&buffer);
  return stream;
}

// Opens the MIDI link a device string names, on a clock.
using LinkOpener = std::function<std::unique_ptr<PortIo>(const std::string& device, Clock& clock)>;
// Gives the keys a command asks for one at a time.
using KeysOpener = std::function<std::unique_ptr<KeyInput>()>;

// Where a command writes: results on `out` (what it was asked to show) and
// the tool's own words among them on `prose()` (the line that says what it
// did), problems and errors on `err`, and notes, warnings and progress on
// `err` too, unless `quiet`. Progress is redrawn
// in place when `err` is a terminal. The commands that talk to a K1 keep
// time by `clock`, the system's steady clock when it is null, and open
// their link with `openLink`, the platform's when it is empty; a command
// that reads single keys takes them from `openKeys`, standard input's
// terminal when it is empty.
struct Io {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
  Clock* clock = nullptr;
  // The MIDI devices found, asked in turn for the K1 when there are several;
  // null: the system's.
  std::function<std::vector<std::string>()> midiDevices = nullptr;
  bool quiet = false;  // --quiet: only errors and what was asked for
  LinkOpener openLink = nullptr;
  KeysOpener openKeys = nullptr;
  bool outIsTerminal = false;  // `out` is a terminal: no place for a dump's bytes
  // Standard output for the tool's own words, which a terminal shows broken
  // to fit it; null: `out`, as it is.
  std::ostream* proseOut = nullptr;

  // Notes, warnings and progress.
  std::ostream& notes() const { return quiet ? discarded() : err; }
  // The tool's own words on standard output, unlike a listing, a sheet or
  // JSON: the lines of doctor and audition, and what done() takes.
  std::ostream& prose() const { return proseOut != nullptr ? *proseOut : out; }
  // What a command did: "wrote 64 patches into lib".
  std::ostream& done() const { return quiet ? discarded() : prose(); }
};

}  // namespace vorquill::tool
