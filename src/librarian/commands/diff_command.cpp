/*
 * Reads the single record that each of two operands names, refuses a pair of different kinds, and
 * prints the lines that sheet::diffLines makes of them. The exit status answers a narrower
 * question than the printed lines do: it tells whether the sound differs, and a name does not
 * count as sound. Failures other than usage errors and interruptions leave with kExitUsage, so a
 * script can tell them from a difference.
 */
#include <string>
#include <vector>

#include "common/escaped_text.h"
#include "k1/patch_compare.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/records/patch_specs.h"
#include "librarian/sheet/sheet.h"

namespace vorquill::tool {

namespace {

const sheet::NameText kNames = [](const Bytes& name) { return glyphsAsUtf8(name); };

// The one record that `spec` names; throws ToolError when it names none or
// several.
NamedRecord oneRecord(PatchReader& reader, const PatchSpec& spec) {
  // Both operands share one reader, so what counts is a rise in failures during this read, not the
  // total.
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

int runDiff(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  std::vector<PatchSpec> specs;
  for (const std::string& operand : parsed.operands()) {
    PatchSpec spec = parsePatchSpec("diff", operand);
    // A range whose first and last patch are equal still names one record and passes. A wider one
    // is refused here, before the reader is made.
    if (spec.form == PatchSpec::Form::patches && spec.first != spec.last) {
      throw UsageError("diff: '" + escapedText(operand) + "' names several patches; name one");
    }
    specs.push_back(std::move(spec));
  }
  NamedRecord a;
  NamedRecord b;
  {
    PatchReader reader(parsed.value("library", "."), call.k1, io);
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
  // A difference that has no field counts as one of sound, as does a field not shown as a name.
  // Two records that differ in their names alone therefore give 0.
  for (const FieldDifference& difference : differences(a.kind, a.data, b.data)) {
    if (difference.field == nullptr || difference.field->shown != Shown::name) sameSound = false;
  }
  for (const std::string& line : sheet::diffLines(a.view(), b.view(), kNames)) io.out << line << "\n";
  return sameSound ? 0 : kExitProblems;
}

}  // namespace

int diffCommand(Invocation& call) {
  // As diff(1): 1 says "different", so every failure is 2.
  try {
    return runDiff(call);
  } catch (const Interrupted&) {
    // Caught ahead of the two handlers below, so that these keep their own exit status.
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
