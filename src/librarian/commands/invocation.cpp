/*
 * Turns a command's table entry and its parsed line into checked settings, then hands out the
 * folder, the session and the channel as the command asks for them. parseArguments comes first and
 * yields the Parsed that an Invocation is built on. The constructor checks operands, K1 options
 * and write options, and throws UsageError before a folder is prepared or a session made.
 * folder(), session() and channel() each keep their first result for later calls, and channel()
 * goes through session().
 */
#include "librarian/commands/invocation.h"

#include <sstream>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/command_table.h"
#include "librarian/files/library_folder.h"

namespace vorquill::tool {
namespace {

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 16;
// A block paced at a second a piece takes three minutes.
constexpr int kLongestPace = 1000;

bool talksToK1(const Command& command) { return command.needs.k1 != K1Use::none; }

K1Options k1Options(const Command& command, const Parsed& parsed) {
  K1Options options;
  // Without K1 use the defaults stand, and neither the MIDI options nor --channel is looked at.
  if (!talksToK1(command)) return options;
  const std::string name = command.name;
  options.midi = MidiChoice{parsed.line.value("midi"), parsed.line.value("midi-in"), parsed.line.value("midi-out")};
  if (const auto problem = k1OptionsProblem(options)) throw UsageError(name + ": " + *problem);
  if (parsed.has("channel")) {
    const std::string text = parsed.value("channel", "");
    options.channel = wholeNumber(text, kFirstChannel, kLastChannel);
    if (!options.channel) {
      throw UsageError(name + ": the MIDI channel goes from 1 to 16, not '" + escapedText(text) + "'");
    }
  }
  return options;
}

// --no-history, --no-verify and --pace MS, of a command that writes into a
// K1 or takes them as its own (audition).
WriteOptions writeOptions(const Command& command, const Parsed& parsed) {
  WriteOptions options;
  options.history = !parsed.has("no-history");
  options.verify = !parsed.has("no-verify");
  if (parsed.has("pace")) {
    const std::string text = parsed.value("pace", "");
    const auto pace = wholeNumber(text, 0, kLongestPace);
    // Tests for an empty optional, not for zero: a pace of 0 is valid.
    if (!pace) {
      throw UsageError(std::string(command.name) + ": --pace takes milliseconds from 0 to " +
                       std::to_string(kLongestPace) + ", not '" + escapedText(text) + "'");
    }
    options.pace = std::chrono::milliseconds(*pace);
  }
  return options;
}

bool takesOption(const Command& command, const std::string& name) {
  for (const Option& option : command.options) {
    if (option.name == name) return true;
  }
  return false;
}

// How many operands the synopsis allows: "[X]" none or one, "X ..." one or
// more, each other word one.
struct OperandCount {
  std::size_t least = 0;
  std::size_t most = 0;
  bool unbounded = false;
};

OperandCount operandCount(const Operands& operands) {
  OperandCount count;
  std::istringstream words(operands.synopsis);
  // Words are split at white space alone, so an optional operand must be one word with both
  // brackets on it: "A [B] ..." gives least 1, most 2 and unbounded, while "[A B]" would count as
  // two required words.
  for (std::string word; words >> word;) {
    if (word == "...") {
      count.unbounded = true;
    } else {
      if (word.front() != '[' || word.back() != ']') ++count.least;
      ++count.most;
    }
  }
  return count;
}

void checkOperands(const Command& command, const Parsed& parsed) {
  const std::vector<std::string>& given = parsed.operands();
  const OperandCount count = operandCount(command.operands);
  // A command without operands names the first stray word; wrongCount serves the other mismatches.
  if (count.most == 0 && !given.empty()) {
    throw UsageError(std::string(command.name) + ": unknown argument '" + escapedText(given.front()) + "'");
  }
  if (given.size() < count.least || (!count.unbounded && given.size() > count.most)) {
    throw UsageError(std::string(command.name) + ": " + command.operands.wrongCount);
  }
}

}  // namespace

// The comma expression runs checkOperands before k1Options, so a wrong operand count is reported
// ahead of a wrong MIDI or pace option. parsed and command_ are references, so both arguments must
// outlive this object.
Invocation::Invocation(const Command& command, const Parsed& line, Io output)
    : parsed(line),
      io(output),
      k1((checkOperands(command, line), k1Options(command, line))),
      writes(writeOptions(command, line)),
      command_(command) {}

Invocation::~Invocation() = default;

const std::string& Invocation::folder() {
  if (folder_) return *folder_;
  const FolderUse use = command_.needs.folder == Folder::update ? FolderUse::finishUpdate : FolderUse::read;
  // The choice goes by what the command's table offers, not by what was typed: with --library in
  // the table but not given, the folder is "." even when there are operands.
  if (takesOption(command_, "library")) {
    folder_ = parsed.value("library", ".");
  } else if (takesOption(command_, "output")) {
    folder_ = parsed.value("output", ".");
  } else {
    // An operand names a folder that is there.
    folder_ = parsed.operands().empty() ? "." : parsed.operands()[0];
    refuseNoFolder(*folder_);
  }
  prepareLibraryFolder(*folder_, io, use);
  return *folder_;
}

K1Session& Invocation::session() {
  if (!session_) {
    session_ = std::make_unique<K1Session>(k1, io);
    // The pace is set once, before the caller first gets the session.
    if (command_.needs.k1 == K1Use::writes) session_->link().setPace(writes.pace);
  }
  return *session_;
}

int Invocation::channel() {
  if (!channel_) channel_ = command_.needs.k1 == K1Use::writes ? session().channelToWrite() : session().channel();
  return *channel_;
}

Parsed parseArguments(const std::string& command, const Arguments& arguments, const std::vector<OptionSpec>& options) {
  Parsed parsed;
  try {
    parsed.line = parseCommandLine(arguments, options);
  } catch (const CommandLineError& error) {
    switch (error.problem()) {
      case CommandLineError::Problem::missingValue:
        throw UsageError(command + ": " + error.option() + " needs a value");
      case CommandLineError::Problem::unexpectedValue:
        throw UsageError(command + ": " + error.option() + " takes no value");
      case CommandLineError::Problem::ambiguousOption: throw UsageError(command + ": " + ambiguityText(error));
      // Leaves the switch for the throw below it, so this case too ends in a UsageError.
      case CommandLineError::Problem::unknownOption: break;
    }
    throw UsageError(command + ": unknown option '" + error.option() + "'");
  }
  parsed.help = parsed.line.has("help");
  parsed.quiet = parsed.line.has("quiet");
  return parsed;
}

}  // namespace vorquill::tool
