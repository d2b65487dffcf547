#pragma once

#include "common/bytes.h"
#include "patch_library/library.h"

namespace vorquill::tool {

// The one-program dump the program sends for `patch` to location
// `k1Program` (0-127) on `midiChannel` (1-16): the same record
// (recordsOfPatches), in the same message. Throws ToolError, as send
// refuses them, for a patch the library does not have, one whose name is in
// no data record, one whose record is incomplete and one whose record has a
// byte of 0x80 or more, which the K1 would not take as data.
Bytes exportDump(const Library& library, int patch, int k1Program, int midiChannel);

}  // namespace vorquill::tool
