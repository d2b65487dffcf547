#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/durable_files.h"
#include "librarian/content/patch_settings.h"

namespace vorquill::tool {

// Makes `settings` in the record of patch `patch` of the library in
// `directory`, in place, as editLibrary changes a library; writes nothing
// when every value is as given already (no changes). Throws ToolError,
// writing nothing, for a library editLibrary refuses, a patch it does not
// have, or settings applySettings refuses, and Interrupted when `stopped`
// says so once the library is read (a stop during the write lets it end).
PatchEdit setParameters(
    const std::string& directory, int patch, const std::vector<Setting>& settings,
    const std::function<bool()>& stopped = [] { return false; }, DurableFiles& disk = systemDurableFiles());

}  // namespace vorquill::tool
