#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vorquill::tool {

constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;
// 128 + SIGINT, as a shell reports a run that Ctrl-C ended.
constexpr int kExitInterrupted = 130;

// A failure that ends a subcommand with a message on stderr.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, int exitStatus = kExitProblems)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

// Wrong arguments; `command` names the subcommand whose help tells more.
class UsageError : public ToolError {
 public:
  explicit UsageError(const std::string& message, std::string command = "")
      : ToolError(message, kExitUsage), command_(std::move(command)) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

// A command stopped by a signal between two messages; its text says what
// had been done.
class Interrupted : public ToolError {
 public:
  explicit Interrupted(const std::string& message) : ToolError(message, kExitInterrupted) {}
};

}  // namespace vorquill::tool
