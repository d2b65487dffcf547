#pragma once

#include <thread>

namespace vorquill {

// Keeps a new thread off the processor the calling thread runs on, where it
// would wait until that thread blocks. The platform folder implements it.
void keepOffThisProcessor(std::thread& thread);

}  // namespace vorquill
