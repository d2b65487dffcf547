#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/patch_compare.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/commands/patch_specs.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {

const CommandHelp kDiffHelp = {
    "Prints the parameters that differ between two singles or two multis, a\n"
    "line each, from the first to the second: \"S2 envelope attack: 12 -> 30\",\n"
    "\"name: 'Fretless 1' -> 'Fretless X'\". Each SPEC names one record, as show\n"
    "takes it: a patch N of the library, FILE (a file of one record), FILE:N or\n"
    "k1:CODE. Records that are the same in every byte print nothing.\n"
    "\n"
    "Two records whose names alone differ are the same sound: the name line is\n"
    "printed, and the exit status is 0.\n"
    "\n"
    "Options:\n"
    "  --library DIR      the library's folder (default: the current folder)\n",
    "Exit status, as diff's: 0 the same sound, 1 different sounds, 2 usage error,\n"
    "a record that cannot be read, a single against a multi, or a write error;\n"
    "130 interrupted.\n",
    kExitUsage};

namespace {

const sheet::NameText kNames = [](const Bytes& name) { return glyphsAsUtf8(name); };

// The one record that `spec` names; throws ToolError when it names none or
// several.
NamedRecord oneRecord(PatchReader& reader, const PatchSpec& spec) {
  const int failuresBefore = reader.failures();
  std::vector<NamedRecord> records = reader.read(spec);
  if (reader.failures() > failuresBefore || records.empty()) {
    throw ToolError("diff: '" + escapedText(spec.text) + "' could not be read; nothing was compared");
  }
  if (records.size() > 1) {
    throw ToolError("diff: '" + escapedText(spec.text) + "' holds " + std::to_string(records.size()) +
                    " records; name one as " + escapedText(spec.text) + ":N");
  }
  return std::move(records.front());
}

int runDiff(const Parsed& parsed, Io io) {
  if (parsed.operands().size() != 2) throw UsageError("diff: name two records to compare, SPEC SPEC");
  std::vector<PatchSpec> specs;
  for (const std::string& operand : parsed.operands()) {
    PatchSpec spec = parsePatchSpec("diff", operand);
    if (spec.form == PatchSpec::Form::patches && spec.first != spec.last) {
      throw UsageError("diff: '" + escapedText(operand) + "' names several patches; name one");
    }
    specs.push_back(std::move(spec));
  }
  NamedRecord a;
  NamedRecord b;
  {
    PatchReader reader(parsed.value("library", "."), k1Options("diff", parsed), io);
    a = oneRecord(reader, specs[0]);
    b = oneRecord(reader, specs[1]);
  }
  if (a.kind != b.kind) {
    const auto kind = [](const NamedRecord& record) {
      return record.kind == PatchKind::single ? "a single" : "a multi";
    };
    throw ToolError("diff: " + a.label + " is " + kind(a) + " and " + b.label + " " + kind(b) +
                    "; they have no parameters in common");
  }
  bool sameSound = true;
  for (const FieldDifference& difference : differences(a.kind, a.data, b.data)) {
    if (difference.field == nullptr || difference.field->shown != Shown::name) sameSound = false;
  }
  for (const std::string& line : sheet::diffLines(a.view(), b.view(), kNames)) io.out << line << "\n";
  return sameSound ? 0 : kExitProblems;
}

}  // namespace

int diffCommand(const Parsed& parsed, Io io) {
  // As diff(1): 1 says "different", so every failure is 2.
  try {
    return runDiff(parsed, io);
  } catch (const Interrupted&) {
    throw;
  } catch (const UsageError&) {
    throw;
  } catch (const ToolError& error) {
    throw ToolError(error.what(), kExitUsage);
  } catch (const std::exception& error) {
    throw ToolError(error.what(), kExitUsage);
  }
}

}  // namespace vorquill::tool
