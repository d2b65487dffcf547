#include "librarian/commands/command_table.h"

#include "librarian/base/command_io.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {
namespace {

// What every command that talks to a K1 takes; the overview says so once.
const SynopsisPart kMidiPart = {"[--midi DEVICE]", false};
const SynopsisPart kChannelPart = {"[--channel C]", false};
// What every command that writes into a K1 takes.
const SynopsisPart kPacePart = {"[--pace MS]"};
const SynopsisPart kNoVerifyPart = {"[--no-verify]"};
const SynopsisPart kNoHistoryPart = {"[--no-history]"};

const char* const kOverviewHead =
    "Usage: vorquill-library COMMAND [OPTIONS] [ARGUMENTS]\n"
    "       vorquill-library --list-midi | --help | --version\n"
    "\n"
    "Makes and inspects the patch libraries that Vorquill sends to a Kawai K1\n"
    "(k1Index.dat and k1Index.txt in one folder), and backs up, writes, restores\n"
    "and compares a K1's memory over MIDI.\n"
    "\n"
    "Commands:\n";
const char* const kOverviewK1Head = "\nCommands with a K1 (each also takes --midi DEVICE and --channel C):\n";
const char* const kOverviewTail =
    "\n"
    "DIR is the library's folder, the current folder by default. An existing\n"
    "library or file is replaced only with --force.\n"
    "Every command takes -q, --quiet: then it prints only errors, and what it\n"
    "prints as its result (a listing, a sheet, the K1's channel): no notes, no\n"
    "progress, no line that says what it did.\n"
    "'vorquill-library COMMAND --help' tells more about a command.\n"
    "Exit status: 0 success, 1 problems found, 2 usage error, 130 interrupted. A\n"
    "write error (output that standard output or error did not take) gives 1,\n"
    "and 2 with check, diff, doctor and find, whose 1 is an answer.\n";

// Every command takes it; the last line of its options.
const char* const kQuietHelp = "  -q, --quiet        only errors, and what the command prints as its result\n";

// The overview's lines under a command's synopsis.
constexpr std::size_t kOverviewIndent = 8;
constexpr std::size_t kSummaryIndent = 6;

// `head` and the parts after it, a blank between two, in lines of at most
// kHelpWidth; a line that wraps goes on at `indent`.
std::string wrapped(std::string head, const std::vector<const char*>& parts, std::size_t indent) {
  std::string text;
  std::string line = std::move(head);
  bool first = true;
  for (const char* part : parts) {
    const std::string piece = (first ? "" : " ") + std::string(part);
    if (!first && line.size() + piece.size() > kHelpWidth) {
      text += line + "\n";
      line = std::string(indent, ' ') + part;
    } else {
      line += piece;
    }
    first = false;
  }
  return text + line + "\n";
}

std::string overviewEntry(const Command& command) {
  std::vector<const char*> parts;
  for (const SynopsisPart& part : command.synopsis) {
    if (part.inOverview) parts.push_back(part.text);
  }
  return wrapped("  " + std::string(command.name) + " ", parts, kOverviewIndent) + std::string(kSummaryIndent, ' ') +
         command.summary + "\n";
}

}  // namespace

const std::vector<Command>& commandTable() {
  static const std::vector<Command> table = {
      {"build",
       buildCommand,
       {{"[-o DIR]"},
        {"[--force]"},
        {"[--section-by file|bank|none]"},
        {"[--accept-bad-checksums]"},
        {"[--skip-duplicates]"},
        {"FILE ..."}},
       "make a library of the K1 singles in SysEx dump files and MIDI files",
       false,
       {{"output", 'o', true},
        {"force", 0, false},
        {"section-by", 0, true},
        {"accept-bad-checksums", 0, false},
        {"skip-duplicates", 0, false}},
       &kBuildHelp},
      {"check",
       checkCommand,
       {{"[DIR]"}},
       "find what would stop Vorquill loading the library or sending a patch",
       false,
       {},
       &kCheckHelp},
      {"list",
       listCommand,
       {{"[--format text|csv|json]"}, {"[DIR]"}},
       "show every patch with its volume, poly mode and number of sources",
       false,
       {{"format", 0, true}},
       &kListHelp},
      {"show",
       showCommand,
       {{"SPEC ..."}, {"[--library DIR]"}, {"[--format text|json]"}, kMidiPart, kChannelPart},
       "print every parameter of patches, of the records in files, or of the K1's",
       false,
       {{"library", 0, true}, {"format", 0, true}},
       &kShowHelp,
       true},
      {"diff",
       diffCommand,
       {{"SPEC SPEC"}, {"[--library DIR]"}, kMidiPart, kChannelPart},
       "print the parameters that differ between two singles or two multis",
       false,
       {{"library", 0, true}},
       &kDiffHelp,
       true},
      {"export",
       exportCommand,
       {{"N"}, {"--to CODE"}, {"[--channel C]"}, {"[--library DIR]"}, {"[--force]"}, {"-o FILE.syx"}},
       "write the dump that Vorquill would send for patch N, for any SysEx sender",
       false,
       {{"to", 0, true}, {"channel", 0, true}, {"library", 0, true}, {"output", 'o', true}, {"force", 0, false}},
       &kExportHelp},
      {"sample",
       sampleCommand,
       {{"[-o DIR]"}, {"[--count N]"}, {"[--force]"}},
       "write a sample library of N (default 64, at most 32767) K1 singles",
       false,
       {{"output", 'o', true}, {"count", 0, true}, {"force", 0, false}},
       &kSampleHelp},
      {"rename",
       renameCommand,
       {{"N"}, {"NAME"}, {"[--library DIR]"}},
       "rename patch N, in its index line and its record together",
       false,
       {{"library", 0, true}},
       &kRenameHelp},
      {"set",
       setCommand,
       {{"N"}, {"PARAM=VALUE ..."}, {"[--library DIR]"}},
       "change parameters of patch N by show's JSON names: volume=80 s1.wave=238",
       false,
       {{"library", 0, true}},
       &kSetHelp},
      {"move",
       moveCommand,
       {{"N"}, {"M"}, {"[--library DIR]"}},
       "move patch N so that it becomes patch M",
       false,
       {{"library", 0, true}},
       &kMoveHelp},
      {"swap",
       swapCommand,
       {{"N"}, {"M"}, {"[--library DIR]"}},
       "swap patches N and M",
       false,
       {{"library", 0, true}},
       &kSwapHelp},
      {"remove",
       removeCommand,
       {{"FIRST[-LAST]"}, {"[--library DIR]"}},
       "remove patches FIRST to LAST (or one), and their records",
       false,
       {{"library", 0, true}},
       &kRemoveHelp},
      {"add",
       addCommand,
       {{"FILE[:N] ..."}, {"[--at M]"}, {"[--library DIR]"}},
       "add the K1 singles of dump files, or one of them, to the library",
       false,
       {{"at", 0, true}, {"library", 0, true}},
       &kAddHelp},
      {"merge",
       mergeCommand,
       {{"DIR ..."}, {"[--library DIR]"}},
       "append the patches of other libraries to the library",
       false,
       {{"library", 0, true}},
       &kMergeHelp},
      {"sort",
       sortCommand,
       {{"--by name|section|volume"}, {"[--library DIR]"}},
       "put the patches in order of their names, sections or volumes",
       false,
       {{"by", 0, true}, {"library", 0, true}},
       &kSortHelp},
      {"section",
       sectionCommand,
       {{"FIRST[-LAST]"}, {"TEXT"}, {"[--library DIR]"}},
       "set the section (6 characters) of patches FIRST to LAST (or one)",
       false,
       {{"library", 0, true}},
       &kSectionHelp},
      {"dupes",
       dupesCommand,
       {{"[--near K]"}, {"[--library DIR]"}},
       "list the patches that hold the same sound (--near K: nearly the same)",
       false,
       {{"near", 0, true}, {"library", 0, true}},
       &kDupesHelp},
      // find's --channel narrows the search itself: the overview names it.
      {"find",
       findCommand,
       {kMidiPart, {"[--channel C]"}},
       "find the K1's MIDI channel with the machine ID request",
       true,
       {},
       &kFindHelp},
      {"backup",
       backupCommand,
       {{"-o DIR"}, {"[--card]"}, {"[--force]"}, kMidiPart, kChannelPart},
       "save the K1's singles as a library, and every block as k1-backup.syx",
       true,
       {{"output", 'o', true}, {"card", 0, false}, {"force", 0, false}},
       &kBackupHelp},
      {"send",
       sendCommand,
       {{"FIRST[-LAST]"}, {"--to CODE"}, {"[--library DIR]"}, kPacePart, kNoVerifyPart, kNoHistoryPart, kMidiPart,
        kChannelPart},
       "write patches of a library into the K1 from location CODE on",
       true,
       {{"to", 0, true}, {"library", 0, true}},
       &kSendHelp,
       false,
       true},
      {"restore",
       restoreCommand,
       {{"FILE.syx ..."}, kPacePart, kNoVerifyPart, kNoHistoryPart, kMidiPart, kChannelPart},
       "send the dumps of SysEx files, such as a backup's, back where they belong",
       true,
       {},
       &kRestoreHelp,
       false,
       true},
      {"compare",
       compareCommand,
       {{"[--library DIR]"}, {"[--card]"}, {"[--detail]"}, kMidiPart, kChannelPart},
       "show which of the K1's singles the library holds (--detail: what differs)",
       true,
       {{"library", 0, true}, {"card", 0, false}, {"detail", 0, false}},
       &kCompareHelp},
      {"doctor",
       doctorCommand,
       {{"[--write-test]"}, kMidiPart, kChannelPart},
       "check the link to the K1 step by step, and say what to do about a fault",
       true,
       {{"write-test", 0, false}},
       &kDoctorHelp},
      {"undo",
       undoCommand,
       {{"[ID]"}, {"[--force]"}, kPacePart, kNoVerifyPart, kNoHistoryPart, kMidiPart, kChannelPart},
       "write back what an entry wrote over (default: newest not undone, no undo)",
       true,
       {{"force", 0, false}},
       &kUndoHelp,
       false,
       true},
      {"audition",
       auditionCommand,
       {{"SPEC ..."}, {"[--slot CODE]"}, {"[--library DIR]"}, kPacePart, kNoVerifyPart, kMidiPart, kChannelPart},
       "play patches in turn in one slot, then keep one or put the slot back",
       true,
       {{"slot", 0, true}, {"library", 0, true}, {"pace", 0, true}, {"no-verify", 0, false}},
       &kAuditionHelp},
      {"history",
       historyCommand,
       {{"[--format text|json]"}, {"[--forget-before DATE]"}},
       "list what send, restore, undo and audition wrote over, newest first",
       false,
       {{"format", 0, true}, {"forget-before", 0, true}},
       &kHistoryHelp},
  };
  return table;
}

const Command* commandNamed(const std::string& name) {
  for (const Command& command : commandTable()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::vector<OptionSpec> optionsOf(const Command& command) {
  std::vector<OptionSpec> options = command.options;
  if (command.writes) {
    const std::vector<OptionSpec> writing = writeOptionSpecs();
    options.insert(options.end(), writing.begin(), writing.end());
  }
  if (command.withK1 || command.k1Operands) {
    options.insert(options.end(),
                   {{"midi", 0, true}, {"midi-in", 0, true}, {"midi-out", 0, true}, {"channel", 0, true}});
  }
  options.push_back({"quiet", 'q', false});
  options.push_back({"help", 'h', false});
  return options;
}

std::string overviewText() {
  std::string text = kOverviewHead;
  for (const Command& command : commandTable()) {
    if (!command.withK1) text += overviewEntry(command);
  }
  text += kOverviewK1Head;
  for (const Command& command : commandTable()) {
    if (command.withK1) text += overviewEntry(command);
  }
  return text + kOverviewTail;
}

std::string usageText(const Command& command) {
  const std::string head = "Usage: " + std::string(kProgramName) + " " + command.name;
  std::vector<const char*> parts;
  for (const SynopsisPart& part : command.synopsis) parts.push_back(part.text);
  // Lines that wrap go on under the blank after the command's name.
  return wrapped(head + " ", parts, head.size());
}

std::string helpText(const Command& command) {
  const bool k1 = command.withK1 || command.k1Operands;
  return usageText(command) + "\n" + command.help->description + (command.writes ? kWriteOptionsHelp : "") +
         (k1 ? k1OptionsHelp() : "") + kQuietHelp + (k1 ? midiDevicesHelp() : "") + "\n" + command.help->exitStatus;
}

}  // namespace vorquill::tool
