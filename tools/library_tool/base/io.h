#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "common/clock.h"
#include "host/key_input.h"
#include "k1/port_io.h"

namespace vorquill::tool {

// The name every message of the tool begins with.
inline constexpr const char* kProgramName = "vorquill-library";

// Opens the MIDI link a device string names, on a clock.
using LinkOpener = std::function<std::unique_ptr<PortIo>(const std::string& device, Clock& clock)>;
// Gives the keys a command asks for one at a time.
using KeysOpener = std::function<std::unique_ptr<KeyInput>()>;

// Where a command writes: results on `out`, messages on `err`. Progress is
// redrawn in place when `err` is a terminal. The commands that talk to a K1
// keep time by `clock`, the system's steady clock when it is null, and open
// their link with `openLink`, the platform's when it is empty; a command
// that reads single keys takes them from `openKeys`, standard input's
// terminal when it is empty.
struct Io {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
  Clock* clock = nullptr;
  LinkOpener openLink;
  KeysOpener openKeys;
};

}  // namespace vorquill::tool
