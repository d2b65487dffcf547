#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "common/bytes.h"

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

  // What a program that took the slave over would have changed: its modes,
  // control characters and speed, and whether it is held exclusively.
  std::string settings() const {
    termios line{};
    int exclusive = -1;
    if (::tcgetattr(slave, &line) != 0 || ::ioctl(slave, TIOCGEXCL, &exclusive) != 0) return "unreadable";
    std::string text = "iflag " + std::to_string(line.c_iflag) + ", oflag " + std::to_string(line.c_oflag) +
                       ", cflag " + std::to_string(line.c_cflag) + ", lflag " + std::to_string(line.c_lflag) +
                       ", speed " + std::to_string(::cfgetospeed(&line)) + ", cc";
    for (const cc_t c : line.c_cc) text += " " + std::to_string(c);
    return text + ", exclusive " + std::to_string(exclusive);
  }

  // The bytes written to the slave that wait at the master now.
  Bytes written() const {
    Bytes bytes;
    char buffer[512];
    pollfd ready{master, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  int master = -1;
  int slave = -1;
  std::string path;
};

}  // namespace vorquill::testing
