#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "k1_session.h"

int main(int argc, char** argv) {
  using namespace vorquill::tool;
  const int status = runTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                             ToolContext{::isatty(STDERR_FILENO) == 1, nullptr});
  // Cleaned up after an interruption: now end by the signal itself, as a
  // calling shell or make expects.
  const int signalNumber = interruptingSignal();
  if (status == kExitInterrupted && signalNumber != 0) {
    std::cout.flush();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
  }
  return status;
}
