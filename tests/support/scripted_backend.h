#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "console/console_backend.h"
#include "console/text_screen.h"

namespace vorquill::testing {

// Thrown when the program waits for a key and the script has none left. It
// is no std::exception, so it passes the program's own handlers and ends a
// test run where the script ends.
struct KeysExhausted {};

// Scripted keys in, bells counted, the screen model read by the test.
class ScriptedBackend final : public ConsoleBackend {
 public:
  explicit ScriptedBackend(std::vector<Bytes> keys = {}) : keys_(keys.begin(), keys.end()) {}

  void addKeys(const std::vector<Bytes>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Runs `action` just before the key that is now next in line is read.
  void beforeNextKey(std::function<void()> action) {
    actions_.emplace_back(delivered_ + keys_.size(), std::move(action));
  }

  void show(const TextScreen&) override { ++shows_; }
  Bytes pollKey() override {
    for (auto& [index, action] : actions_) {
      if (index == delivered_ && action) std::exchange(action, nullptr)();
    }
    if (keys_.empty()) return Bytes();
    Bytes key = keys_.front();
    keys_.pop_front();
    ++delivered_;
    return key;
  }
  void waitForKey() override { throw KeysExhausted{}; }
  void bell() override { ++bells_; }

  int bells() const { return bells_; }
  std::size_t keysLeft() const { return keys_.size(); }
  std::size_t keysDelivered() const { return delivered_; }

 private:
  std::deque<Bytes> keys_;
  std::vector<std::pair<std::size_t, std::function<void()>>> actions_;
  std::size_t delivered_ = 0;
  int bells_ = 0;
  long shows_ = 0;
};

}  // namespace vorquill::testing
