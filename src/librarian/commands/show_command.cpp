#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/commands/patch_specs.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {

const CommandHelp kShowHelp = {
    "Prints every parameter of each single and multi that a SPEC names, as the\n"
    "K1 shows it: a sheet of 79 columns for each, the sources S1-S4 (or the\n"
    "eight sections) side by side. SPEC is one of:\n"
    "  N, FIRST-LAST   patches of the library: the record that each one sends\n"
    "  FILE            every single and multi in a SysEx file (a backup's\n"
    "                  k1-backup.syx, a block, a set) or a Standard MIDI File\n"
    "  FILE:N          its N-th record, counting singles and multis from 1\n"
    "  k1:CODE         read from the K1 with a one-program dump request: a single\n"
    "                  IA1 to eD8, a multi MA1 to MD8, or a card's multi EMA1 to\n"
    "                  EMD8\n"
    "A file named like a number, or beginning with k1:, is written ./NAME.\n"
    "What cannot be shown (a patch in no data record, an incomplete record, a\n"
    "damaged dump) is said on stderr, and the others are shown all the same.\n"
    "\n"
    "Options:\n"
    "  --library DIR       the library's folder (default: the current folder)\n"
    "  --format text|json  the owner's sheets (default), or a JSON array of one\n"
    "                      object per record, its members as the manual page\n"
    "                      lists them\n",
    "Exit status: 0 all shown, 1 something could not be shown or a write error,\n"
    "2 usage error, 130 interrupted.\n"};

namespace {

// Output goes out in pieces of about this size.
constexpr std::size_t kOutputBlock = 1 << 16;

const sheet::NameText kNames = [](const Bytes& name) { return glyphsAsUtf8(name); };

}  // namespace

int showCommand(const Parsed& parsed, Io io) {
  if (parsed.operands().empty()) throw UsageError("show: name what to show: N, FIRST-LAST, FILE, FILE:N or k1:CODE");
  const std::string format = parsed.value("format", "text");
  if (format != "text" && format != "json") {
    throw UsageError("show: --format takes 'text' or 'json', not '" + escapedText(format) + "'");
  }
  std::vector<PatchSpec> specs;
  for (const std::string& operand : parsed.operands()) specs.push_back(parsePatchSpec("show", operand));
  std::vector<NamedRecord> records;
  int failures = 0;
  {
    // The K1, when one was asked, is let go before the output.
    PatchReader reader(parsed.value("library", "."), k1Options("show", parsed), io);
    for (const PatchSpec& spec : specs) {
      std::vector<NamedRecord> named = reader.read(spec);
      records.insert(records.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
    }
    failures = reader.failures();
  }

  std::string text;
  const auto flush = [&] {
    io.out << text;
    text.clear();
  };
  const bool json = format == "json";
  if (json) text += records.empty() ? "[" : "[\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (json) {
      text += i == 0 ? "  " : ",\n  ";
      text += sheet::jsonObject(records[i].view(), kNames);
    } else {
      if (i > 0) text += "\n";
      for (const std::string& line : sheet::textSheet(records[i].view(), kNames)) text += line + "\n";
    }
    if (text.size() >= kOutputBlock) flush();
  }
  if (json) text += records.empty() ? "]\n" : "\n]\n";
  flush();
  return failures > 0 ? kExitProblems : 0;
}

}  // namespace vorquill::tool
