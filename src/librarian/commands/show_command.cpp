/*
 * Prints patches as text sheets or as one JSON array. All operands are parsed before the reader is
 * made, so a malformed one is refused before any patch is read. The records are then gathered in
 * operand order and formatted into a buffer that is written out in pieces.
 */
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/records/patch_specs.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {

namespace {

// Output goes out in pieces of about this size.
constexpr std::size_t kOutputBlock = 1 << 16;

const sheet::NameText kNames = [](const Bytes& name) { return glyphsAsUtf8(name); };

}  // namespace

int showCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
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
    PatchReader reader(parsed.value("library", "."), call.k1, io);
    for (const PatchSpec& spec : specs) {
      std::vector<NamedRecord> named = reader.read(spec);
      records.insert(records.end(), std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
    }
    // Taken before the block ends and the reader with it; the count decides the exit code after
    // the output.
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
      // The comma goes before each later object, so none trails the last: two records give "[", "
      // A,", "  B", "]" on four lines, and no records give "[]".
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
