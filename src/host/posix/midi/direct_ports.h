#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "midi/port_io.h"

namespace vorquill {

// The system calls behind the direct port backend, as a seam so a test can
// check their order. Each returns what the call returns, with errno set on
// failure.
class PortSystemCalls {
 public:
  virtual ~PortSystemCalls() = default;
  virtual int ioperm(unsigned long from, unsigned long count, int turnOn) = 0;
  virtual std::uint8_t inb(std::uint16_t port) = 0;
  virtual void outb(std::uint8_t value, std::uint16_t port) = 0;
  virtual const char* getenv(const char* name) = 0;
  virtual uid_t getuid() = 0;
  virtual uid_t geteuid() = 0;
  virtual gid_t getgid() = 0;
  virtual gid_t getegid() = 0;
  virtual int getgroups(int size, gid_t* groups) = 0;
  virtual int setgroups(std::size_t size, const gid_t* groups) = 0;
  virtual int setgid(gid_t gid) = 0;
  virtual int setuid(uid_t uid) = 0;
};

// The MPU-401 itself at 0x330 and 0x331, by the processor's in and out
// instructions. Asks the kernel for the two ports (ioperm: CAP_SYS_RAWIO);
// when started through sudo, then gives up root for the user who ran sudo
// (SUDO_UID, SUDO_GID: supplementary groups, group, user, then checks that
// root cannot be had back), before anything else is done. No port is
// touched before the kernel has granted it, and none but the two ever.
// `calls` must outlive the result. Throws MidiLinkError.
std::unique_ptr<PortIo> openDirectPorts(PortSystemCalls& calls);

// The same with the real system calls. Throws MidiLinkError, also on a
// platform without I/O ports.
std::unique_ptr<PortIo> openSystemDirectPorts();

}  // namespace vorquill
