#include "system/ending_signals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tevra {
namespace {

// The writes' answers, scripted, and what reached the file.
std::vector<PutDone> answers;
std::string file;
std::uint64_t cut_to = 0;

PutDone ScriptedWrite(int, const char* bytes, std::size_t size, std::uint64_t offset) {
  PutDone done{static_cast<std::int64_t>(size)};
  if (!answers.empty()) {
    done = answers.front();
    answers.erase(answers.begin());
  }
  if (done.put > 0) {
    const auto put = static_cast<std::size_t>(done.put);
    file.replace(offset, put, bytes, put);
  }
  return done;
}

void ScriptedCut(int, std::uint64_t length) {
  cut_to = length;
  file.resize(length, '\0');
}

// The old bytes go back whole through interruptions and short writes; a
// failed write stops them, and the file is cut to its old length however
// the writes went.
TEST(EndingSignalsTest, TheOldContentGoesBackWholeThroughShortWrites) {
  const std::string old = "old content";
  const struct {
    std::vector<PutDone> answers;
    std::string left;
  } cases[] = {
      {{}, "old content"},
      {{{0, true}, {3}, {0, true}, {2}}, "old content"},
      {{{4}, {-1}}, "old new sig"},
      {{{4}, {0}}, "old new sig"},
  };
  for (const auto& c : cases) {
    answers = c.answers;
    file = "NEW new signature";
    cut_to = 0;
    PutBackThrough({nullptr, old.data(), old.size(), old.size()}, 3, ScriptedWrite, ScriptedCut);
    EXPECT_EQ(file, c.left);
    EXPECT_EQ(cut_to, old.size());
  }
}

// What the run made goes only while it is that file, still empty.
TEST(EndingSignalsTest, OnlyTheEmptyFileMadeGoes) {
  const FileIdentity made{7, 1};
  EXPECT_TRUE(MayRemoveMade(made, made, 0));
  EXPECT_FALSE(MayRemoveMade(made, made, 1));
  EXPECT_FALSE(MayRemoveMade(made, FileIdentity{7, 2}, 0));
}

// Only a signal that does its default gets the handler.
TEST(EndingSignalsTest, OnlyASignalDoingItsDefaultGetsTheHandler) {
  const std::pair<SignalAction, bool> cases[] = {{SignalAction::kDefault, true},
                                                 {SignalAction::kIgnored, false},
                                                 {SignalAction::kCaught, false},
                                                 {SignalAction::kNotTold, false}};
  for (const auto& [now, gets] : cases) EXPECT_EQ(GetsHandler(now), gets);
}

}  // namespace
}  // namespace tevra
