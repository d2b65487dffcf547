#pragma once

namespace vorquill {

// What the three prompts choose: the K1's channel, the location written to
// and the patch sent.
struct Selection {
  int midiChannel = 1;  // 1 to 16
  int k1Program = 0;    // 0 (IA1) to 127 (eD8)
  int patchNo = 1;      // 1 to patchCount
};

}  // namespace vorquill
