#include "flow/prompt_loop.h"

#include "flow/program.h"

namespace vorquill {

void promptLoop(Program& program) {
  // Until the prompts exist the program ends on the first key.
  program.console.waitForKey();
}

}  // namespace vorquill
