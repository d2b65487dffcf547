// Every test program keeps the history of K1 writes in a folder of its own,
// not in the state folder of the user who runs the tests: the environment
// names it before the first test, for the programs the tests start too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace vorquill::testing {
namespace {

class PrivateStateFolder final : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<TempDir>();
#ifdef _WIN32
    _wputenv_s(L"LOCALAPPDATA", folder_->path().wstring().c_str());
#else
    ::setenv("XDG_STATE_HOME", folder_->path().c_str(), 1);
#endif
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const kPrivateState =
    ::testing::AddGlobalTestEnvironment(new PrivateStateFolder);

}  // namespace
}  // namespace vorquill::testing
