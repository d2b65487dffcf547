#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "librarian/base/command_io.h"
#include "librarian/base/whole_number.h"
#include "librarian/session/dump_writes.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {

using Arguments = std::vector<std::string>;

// A command line read by a command's option table.
struct Parsed {
  CommandLine line;
  bool help = false;   // --help or -h
  bool quiet = false;  // --quiet or -q

  const std::vector<std::string>& operands() const { return line.operands; }
  bool has(const std::string& name) const { return line.has(name); }
  std::string value(const std::string& name, const std::string& otherwise) const {
    return line.value(name).value_or(otherwise);
  }
};

// The library folder a command works on: that of --library, else of -o,
// else its operand (the current folder by default).
enum class Folder {
  none,
  read,    // reads it only; refused while an update record stands
  update,  // check, and every command that writes the folder: a cut-off update is finished first
};
// What a command does with a K1.
enum class K1Use {
  none,
  forOperands,  // reads one only for operands that name its locations (k1:CODE)
  session,      // talks to one: --midi and --channel
  writes,       // writes into one: --pace, --no-verify and --no-history too
};
struct Needs {
  Folder folder = Folder::none;
  K1Use k1 = K1Use::none;
};

struct Command;

// One run of a command, set up by the dispatcher from the command's entry:
// the operands counted, the K1 and write options checked; the folder and
// the session are made ready when the command first asks for them, so that
// what it checks first still comes first.
class Invocation {
 public:
  // Throws UsageError for options that are wrong.
  Invocation(const Command& command, const Parsed& line, Io output);
  ~Invocation();

  const Parsed& parsed;
  Io io;
  K1Options k1;               // --midi and --channel, checked; a command may narrow them before session()
  const WriteOptions writes;  // --pace, --no-verify, --no-history, checked

  const std::vector<std::string>& operands() const { return parsed.operands(); }
  // The library folder, prepared for the command's use on first call.
  // Throws ToolError.
  const std::string& folder();
  // The K1 session, opened on first call, paced for a command that writes.
  K1Session& session();
  // The K1's channel: given, or found (and, for a command that writes, made
  // sure of).
  int channel();

 private:
  const Command& command_;
  std::optional<std::string> folder_;
  std::unique_ptr<K1Session> session_;
  std::optional<int> channel_;
};

// Reads `arguments` by `options` (which hold "help"). Throws UsageError
// naming the command and the option.
Parsed parseArguments(const std::string& command, const Arguments& arguments, const std::vector<OptionSpec>& options);

}  // namespace vorquill::tool
