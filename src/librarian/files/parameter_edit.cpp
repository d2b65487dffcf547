/*
 * Changes settings of one patch inside a stored library by handing editLibrary a callback: it
 * returns the edited library to have it written and throws to leave the stored one as it was.
 */
#include "librarian/files/parameter_edit.h"

#include "librarian/base/tool_error.h"
#include "librarian/files/library_edit.h"

namespace vorquill::tool {
namespace {

// Thrown out of a change that changes nothing, so that nothing is written.
struct Unchanged {};

}  // namespace

PatchEdit setParameters(const std::string& directory, int patch, const std::vector<Setting>& settings,
                        const std::function<bool()>& stopped, DurableFiles& disk) {
  PatchEdit edit;
  try {
    editLibrary(
        directory,
        [&](EditableLibrary library) {
          if (stopped()) throw Interrupted("interrupted; nothing was changed");
          try {
            edit = setInLibrary(library, patch, settings);
          } catch (const SettingRefused& refused) {
            throw ToolError("set: " + std::string(refused.what()) + "; nothing was changed");
          }
          if (edit.changes.empty()) throw Unchanged{};
          return library;
        },
        disk);
  } catch (const Unchanged&) {
  }
  // After Unchanged this is still the result of setInLibrary, assigned before the throw, with no
  // changes in it.
  return edit;
}

}  // namespace vorquill::tool
