#pragma once

#include <stdexcept>
#include <string>

namespace vorquill::tool {

constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

// A failure that ends a subcommand with a message on stderr.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitStatus = kExitProblems)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message) : ToolError(message, kExitUsage) {}
};

}  // namespace vorquill::tool
