#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/standard_stream_writer.h"

namespace vorquill {
namespace {

class DescriptorWriter final : public StandardStreamWriter {
 public:
  explicit DescriptorWriter(int fd) : fd_(fd) {}

  bool writeAll(const char* text, std::size_t count, std::string& failure) override {
    while (count > 0) {
      const ssize_t n = ::write(fd_, text, count);
      if (n > 0) {
        text += n;
        count -= static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      if (n == 0) {
        failure = "nothing more could be written";
      } else if (errno != EPIPE) {
        failure = std::generic_category().message(errno);
      }
      return false;
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<StandardStreamWriter> standardStreamWriter(StandardStream stream) {
  return std::make_unique<DescriptorWriter>(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO);
}

}  // namespace vorquill
