// A library changed in place by rename, move, swap, remove, add, merge,
// sort and section, as a user would change it: after each command vorquill
// loads it in a terminal and sends every patch, and the K1 holds the record
// each line names.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/tmux_session.h"
#include "support/k1_dumps.h"
#include "support/pty_k1.h"
#include "support/temp_dir.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
using namespace std::chrono_literals;

// Runs vorquill-library with `arguments` in `folder`; true when it says it succeeded.
bool libraryTool(const std::string& folder, const std::string& arguments) {
  const std::string said = shellOutput("cd " + shellQuote(folder) + " && " + shellQuote(kLibraryTool) + " " +
                                       arguments + "; echo \"status $?\"");
  EXPECT_NE(said.find("status 0"), std::string::npos) << arguments << ": " << said;
  return said.find("status 0") != std::string::npos;
}

// Starts vorquill in `folder`, sends patch k to IA1 + k - 1 for each of the
// `count` patches and ends it; the K1 keeps what it got.
void sendEveryPatch(const std::string& folder, int count, PtyK1& k1) {
  TmuxSession session(recordedRun("--midi " + k1.slavePath()), folder);
  ASSERT_TRUE(session.waitForText(4, "ESC to quit:1")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(6, "IA1")) << session.dump();
  session.sendKeys("Enter");
  ASSERT_TRUE(session.waitForText(15, "change patch:")) << session.dump();
  for (int k = 1; k <= count; ++k) {
    if (k > 1) {
      session.typeText(std::to_string(k));
      session.sendKeys("Enter");
      char number[8];
      std::snprintf(number, sizeof number, "%5d ", k);
      ASSERT_TRUE(session.waitForText(12, number)) << session.dump();
    }
    session.sendKeys("Enter");
    ASSERT_TRUE(session.waitForText(13, "...Sent to K1")) << "patch " << k << "\n" << session.dump();
    session.sendKeys("Right");
    ASSERT_TRUE(session.waitForText(6, "IA" + std::to_string(k + 1))) << session.dump();
  }
  ASSERT_TRUE(k1.waitForBytes(static_cast<std::size_t>(count) * 101));
  session.sendKeys("Escape");
  session.sendKeys("Escape");
}

Bytes recordOf(const Bytes& data, int record) { return data.substr(static_cast<std::size_t>(record - 1) * 87, 87); }

TEST(ArrangeEndToEnd, VorquillSendsTheRecordEachLineNamesAfterEveryCommand) {
  TempDir dir;
  const std::string lib = dir.file("lib");
  ASSERT_TRUE(libraryTool(dir.path().string(), "sample -o lib --count 4"));
  ASSERT_TRUE(libraryTool(dir.path().string(), "sample -o other --count 2"));
  const Bytes original = dir.read("lib/k1Index.dat");
  const Bytes grand = recordOf(original, 1);
  const Bytes epiano = recordOf(original, 2);
  const Bytes jazz = recordOf(original, 3);
  const Bytes strings = recordOf(original, 4);
  const Bytes warm = "Warm Pad  " + epiano.substr(10);
  const Bytes added = k1Record("Added", 'x');
  dir.write("added.syx", oneSingleDump(added, 5));
  const Bytes other = dir.read("other/k1Index.dat");
  const Bytes other1 = recordOf(other, 1);  // "Grand 1" too
  const Bytes other2 = recordOf(other, 2);
  const struct {
    std::string arguments;
    std::vector<Bytes> sent;  // by patch 1, 2, ...
  } steps[] = {
      {"rename 2 'Warm Pad'", {grand, warm, jazz, strings}},
      {"move 1 4", {warm, jazz, strings, grand}},
      {"swap 1 2", {jazz, warm, strings, grand}},
      {"remove 3", {jazz, warm, grand}},
      {"add ../added.syx --at 2", {jazz, added, warm, grand}},
      {"merge ../other", {jazz, added, warm, grand, other1, other2}},
      {"sort --by name", {added, other2, grand, other1, jazz, warm}},
      {"section 1-2 New", {added, other2, grand, other1, jazz, warm}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.arguments);
    ASSERT_TRUE(libraryTool(lib, step.arguments));
    PtyK1 k1(PtyK1::Options{K1Settings{}, 10ms, true});
    const int count = static_cast<int>(step.sent.size());
    sendEveryPatch(lib, count, k1);
    for (int k = 1; k <= count; ++k) {
      EXPECT_EQ(k1.single(k - 1), step.sent[static_cast<std::size_t>(k - 1)]) << "patch " << k;
    }
  }
}

}  // namespace
}  // namespace vorquill
