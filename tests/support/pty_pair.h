#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace vorquill::testing {

// A pseudo-terminal: its slave plays a terminal (or a serial MIDI line),
// the test holds the master. Both ends close with it.
struct PtyPair {
  PtyPair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
        ::ptsname_r(master, name, sizeof name) == 0) {
      path = name;
      slave = openSlave();
    }
  }
  ~PtyPair() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Another descriptor of the slave.
  int openSlave() const { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC); }

  int master = -1;
  int slave = -1;
  std::string path;
};

}  // namespace vorquill::testing
