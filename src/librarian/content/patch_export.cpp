/*
 * Makes the dump message for one patch: the number is tested before the record is looked up, and
 * whyUnsendable has its say before dumpMessage is called, so a refused patch yields no bytes at
 * all.
 */
#include "librarian/content/patch_export.h"

#include "k1/sysex.h"
#include "librarian/base/tool_error.h"
#include "librarian/content/program_library.h"

namespace vorquill::tool {

Bytes exportDump(const Library& library, int patch, int k1Program, int midiChannel) {
  if (patch < 1 || patch > library.patchCount) {
    throw ToolError("there is no patch " + std::to_string(patch) + ": the library has " +
                    std::to_string(library.patchCount) + " patches");
  }
  const PatchRecord found = recordForPatch(library, patch);
  const std::string why = whyUnsendable(library, patch, found);
  if (!why.empty()) throw ToolError(why + "; nothing was written");
  return dumpMessage(found.record, k1Program, midiChannel);
}

}  // namespace vorquill::tool
