#include "system/new_file_links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tevra {
namespace {

NativePath Native(const std::string& text) { return NativePath(text.begin(), text.end()); }

const NativePath kLinked = Native(".sig.tevra-linked");

// A directory of names and the steps taken in it, each failing as a case
// says; the new file is descriptor 3, its directory 4, a duplicate 5, and
// what is opened to be looked at from kFirstLooked on.
class FakeSteps final : public LinkSteps {
 public:
  // The next failure a case gave for step, or kNone.
  ErrorKind Next(const std::string& step) {
    log.push_back(step + (signals_held > 0 ? "*" : ""));
    std::deque<ErrorKind>& queue = failures[step];
    if (queue.empty()) return ErrorKind::kNone;
    const ErrorKind failure = queue.front();
    queue.pop_front();
    return failure;
  }
  Opened MakeUnnamed(int, std::uint32_t) override {
    const ErrorKind failure = Next("MakeUnnamed");
    return {failure == ErrorKind::kNone ? 3 : -1, failure};
  }
  Opened MakeNamed(int, const NativePath& name, std::uint32_t) override {
    ErrorKind failure = Next("MakeNamed");
    if (failure == ErrorKind::kNone && !names.insert(name).second) failure = ErrorKind::kExists;
    return {failure == ErrorKind::kNone ? 3 : -1, failure};
  }
  // The writes' and reads' answers as a case gives them, else all done.
  Moved Write(int, const char*, std::size_t size) override { return NextMove(&writes, size); }
  Moved ReadAt(int, std::uint64_t, char*, std::size_t size) override {
    return NextMove(&reads, size);
  }
  static Moved NextMove(std::deque<Moved>* moves, std::size_t size) {
    if (moves->empty()) return {size, ErrorKind::kNone};
    const Moved move = moves->front();
    moves->pop_front();
    return move;
  }
  ErrorKind LinkUnnamed(int, int, const NativePath& name) override {
    const ErrorKind failure = Next("LinkUnnamed");
    if (failure != ErrorKind::kNone) return failure;
    return names.insert(name).second ? ErrorKind::kNone : ErrorKind::kExists;
  }
  bool UnnamedFilesNameable() override { return proc; }
  ErrorKind Link(int, const NativePath&, const NativePath& to) override {
    const ErrorKind failure = Next("Link");
    if (failure != ErrorKind::kNone) return failure;
    return names.insert(to).second ? ErrorKind::kNone : ErrorKind::kExists;
  }
  ErrorKind Rename(int, const NativePath& from, const NativePath& to, bool replacing) override {
    const ErrorKind failure = Next(replacing ? "Rename" : "RenameNoReplace");
    if (failure != ErrorKind::kNone) return failure;
    if (!replacing && names.count(to) != 0) return ErrorKind::kExists;
    names.erase(from);
    names.insert(to);
    return ErrorKind::kNone;
  }
  ErrorKind Unlink(int, const NativePath& name) override {
    log.push_back("Unlink");
    return names.erase(name) == 1 ? ErrorKind::kNone : ErrorKind::kMissing;
  }
  ErrorKind FlushData(int) override { return Next("FlushData"); }
  ErrorKind FlushNames(int) override { return Next("FlushNames"); }
  bool HoldShared(int) override { return true; }
  bool HoldWhole(int fd) override { return held.count(Looked(fd)) == 0; }
  void LetGo(int) override {}
  int Duplicate(int) override {
    log.push_back("Duplicate");
    return 5;
  }
  void Close(int) override {}
  int OpenToLook(int, const NativePath& name) override {
    if (names.count(name) == 0) return -1;
    looked.push_back(name);
    return kFirstLooked + static_cast<int>(looked.size()) - 1;
  }
  std::optional<Facts> FactsOf(int fd) override {
    Facts facts;
    facts.regular = true;
    facts.owner = 1;
    facts.group = 7;
    facts.modified = fd < kFirstLooked ? kNow : kNow - ages[Looked(fd)];
    return facts;
  }
  std::optional<FileIdentity> IdentityAt(int, const NativePath&) override { return FileIdentity(); }
  std::vector<NativePath> NamesIn(int) override {
    log.push_back("NamesIn");
    return {names.begin(), names.end()};
  }
  std::uint32_t User() override { return 1; }
  std::int64_t Now() override { return kNow; }
  bool CopyAttributes(int, int) override { return Next("CopyAttributes") == ErrorKind::kNone; }
  ErrorKind ChangeGroup(int, std::uint32_t) override { return Next("ChangeGroup"); }
  ErrorKind ChangeMode(int, std::uint32_t) override { return Next("ChangeMode"); }
  void HoldEndingSignals() override { ++signals_held; }
  void LetEndingSignalsCome() override { --signals_held; }
  void PublishRemoval(int, const NativeChar* name) override {
    published = name == nullptr ? NativePath() : NativePath(name);
  }

  // The name a descriptor of OpenToLook's was opened at.
  const NativePath& Looked(int fd) const {
    return looked.at(static_cast<std::size_t>(fd - kFirstLooked));
  }

  static constexpr int kFirstLooked = 10;
  static constexpr std::int64_t kNow = 100000;
  std::map<std::string, std::deque<ErrorKind>> failures;
  std::deque<Moved> writes, reads;
  std::set<NativePath> names;
  std::map<NativePath, std::int64_t> ages;  // of the names looked at
  std::set<NativePath> held;                // by another run
  std::vector<NativePath> looked;
  std::vector<std::string> log;
  bool proc = true;
  int signals_held = 0;
  NativePath published;
};

Place Here() {
  Place place;
  place.directory = 4;
  place.leaf = Native("sig");
  return place;
}

class LinkedNewFileTest : public testing::Test {
 protected:
  ~LinkedNewFileTest() override { LinkedNewFile::AllowUnnamedFiles(true); }
};

// The file is made unnamed where the system can; a file system that can't
// says so in one of four ways, and a named file is made instead, its name
// tried kNameAttempts times while taken; a refusal of the place is told
// apart from any other failure, at either way.
TEST_F(LinkedNewFileTest, AFileIsMadeTheFirstWayThatWorks) {
  const ErrorKind kNone = ErrorKind::kNone;
  const std::deque<ErrorKind> taken(NewFile::kNameAttempts - 1, ErrorKind::kExists);
  const std::deque<ErrorKind> all_taken(NewFile::kNameAttempts, ErrorKind::kExists);
  const struct {
    ErrorKind unnamed;
    std::deque<ErrorKind> named;
    NewFile::Made made;
    bool has_name;
  } cases[] = {
      {kNone, {}, NewFile::Made::kMade, false},
      {ErrorKind::kNotSupported, {}, NewFile::Made::kMade, true},
      {ErrorKind::kIsDirectory, {}, NewFile::Made::kMade, true},
      {ErrorKind::kMissing, {}, NewFile::Made::kMade, true},
      {ErrorKind::kInvalid, {}, NewFile::Made::kMade, true},
      {ErrorKind::kDenied, {}, NewFile::Made::kRefused, false},
      {ErrorKind::kNotPermitted, {}, NewFile::Made::kRefused, false},
      {ErrorKind::kReadOnly, {}, NewFile::Made::kRefused, false},
      {ErrorKind::kNoSpace, {}, NewFile::Made::kFailed, false},
      {ErrorKind::kNotSupported, taken, NewFile::Made::kMade, true},
      {ErrorKind::kNotSupported, all_taken, NewFile::Made::kFailed, false},
      {ErrorKind::kNotSupported, {ErrorKind::kDenied}, NewFile::Made::kRefused, false},
      {ErrorKind::kNotSupported, {ErrorKind::kNoSpace}, NewFile::Made::kFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.unnamed) * 100 + static_cast<int>(c.named.size()));
    FakeSteps steps;
    steps.failures["MakeUnnamed"] = {c.unnamed};
    steps.failures["MakeNamed"] = c.named;
    LinkedNewFile file(steps);
    EXPECT_EQ(file.Make(Here(), true), c.made);
    EXPECT_EQ(steps.names.size(), c.has_name ? 1u : 0u);
    EXPECT_EQ(steps.published.empty(), !c.has_name);
    // Only a named file keeps the directory open for itself.
    const bool named_tried = c.unnamed == ErrorKind::kNotSupported ||
                             c.unnamed == ErrorKind::kIsDirectory ||
                             c.unnamed == ErrorKind::kMissing || c.unnamed == ErrorKind::kInvalid;
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "Duplicate"), named_tried ? 1 : 0);
    EXPECT_EQ(steps.signals_held, 0);
    file.Close(true);
    EXPECT_TRUE(steps.names.empty());
  }
}

// What each way of taking the name meets, and what that means: a name
// taken meanwhile, a place that refuses the rename (written in place),
// a file system without RENAME_NOREPLACE (a link instead, only where the
// name must be free), a failed flush of the data (nothing named) or of the
// names (named, told apart). An unnamed file whose rename fails keeps no
// name of its own.
TEST_F(LinkedNewFileTest, EachFailureOfTheNamingMeansItsOwn) {
  using Placed = NewFile::Placed;
  const auto kReplacing = NewFile::Naming::kReplacing;
  const auto kNotReplacing = NewFile::Naming::kNotReplacing;
  const struct {
    bool named;
    NewFile::Naming naming;
    bool there;  // a file at the name before
    std::map<std::string, std::deque<ErrorKind>> failures;
    Placed placed;
    bool new_at_name;  // the name is the new file's
  } cases[] = {
      {false, kNotReplacing, false, {}, Placed::kPlaced, true},
      {false, kNotReplacing, true, {}, Placed::kTaken, false},
      {false,
       kNotReplacing,
       false,
       {{"LinkUnnamed", {ErrorKind::kNoSpace}}},
       Placed::kFailed,
       false},
      {false, kReplacing, true, {}, Placed::kPlaced, true},
      {false, kReplacing, true, {{"Rename", {ErrorKind::kBusy}}}, Placed::kRefusedThere, false},
      {false,
       kReplacing,
       true,
       {{"Rename", {ErrorKind::kCrossDevice}}},
       Placed::kRefusedThere,
       false},
      {false,
       kReplacing,
       true,
       {{"Rename", {ErrorKind::kNotPermitted}}},
       Placed::kRefusedThere,
       false},
      {false, kReplacing, true, {{"Rename", {ErrorKind::kDenied}}}, Placed::kFailed, false},
      {false, kReplacing, true, {{"Rename", {ErrorKind::kInvalid}}}, Placed::kFailed, false},
      {true, kNotReplacing, false, {}, Placed::kPlaced, true},
      {true, kNotReplacing, true, {}, Placed::kTaken, false},
      {true,
       kNotReplacing,
       false,
       {{"RenameNoReplace", {ErrorKind::kInvalid}}},
       Placed::kPlaced,
       true},
      {true,
       kNotReplacing,
       true,
       {{"RenameNoReplace", {ErrorKind::kInvalid}}},
       Placed::kTaken,
       false},
      {true, kReplacing, true, {}, Placed::kPlaced, true},
      {false, kReplacing, true, {{"FlushData", {ErrorKind::kInputOutput}}}, Placed::kFailed, false},
      {true, kReplacing, true, {{"FlushData", {ErrorKind::kNoSpace}}}, Placed::kFailed, false},
      {false,
       kReplacing,
       true,
       {{"FlushNames", {ErrorKind::kBadDescriptor}}},
       Placed::kPlaced,
       true},
      {false, kReplacing, true, {{"FlushNames", {ErrorKind::kInvalid}}}, Placed::kPlaced, true},
      {false,
       kNotReplacing,
       false,
       {{"FlushNames", {ErrorKind::kInputOutput}}},
       Placed::kPlacedNameNotFlushed,
       true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    LinkedNewFile::AllowUnnamedFiles(!c.named);
    FakeSteps steps;
    if (c.there) steps.names.insert(Native("sig"));
    LinkedNewFile file(steps);
    ASSERT_EQ(file.Make(Here(), c.there), NewFile::Made::kMade);
    NativePath own;
    for (const NativePath& name : steps.names) {
      if (name != Native("sig")) own = name;
    }
    steps.failures = c.failures;
    EXPECT_EQ(file.TakeName(Here(), c.naming), c.placed);
    EXPECT_EQ(steps.signals_held, 0);
    std::set<NativePath> expected;
    if (c.there || c.new_at_name) expected.insert(Native("sig"));
    if (c.named && !c.new_at_name) expected.insert(own);
    EXPECT_EQ(steps.names, expected);
    // The name is taken with the ending signals held back.
    for (const std::string& step : steps.log) {
      if (step.rfind("Link", 0) == 0 || step.rfind("Rename", 0) == 0) {
        EXPECT_EQ(step.back(), '*') << step;
      }
    }
    EXPECT_EQ(file.UnnamedIn(Here()),
              !c.named && c.placed != Placed::kPlaced && c.placed != Placed::kPlacedNameNotFlushed);
  }
}

// Without /proc an unnamed file can't be named: the place is as good as
// another's (a named file made there takes the content), and from then on
// the process makes named files; a link that fails so where /proc is there
// is a failure.
TEST_F(LinkedNewFileTest, WithoutProcAnUnnamedFileMovesToANamedOne) {
  for (const bool proc : {false, true}) {
    for (const auto naming : {NewFile::Naming::kNotReplacing, NewFile::Naming::kReplacing}) {
      FakeSteps steps;
      steps.proc = proc;
      LinkedNewFile file(steps);
      ASSERT_EQ(file.Make(Here(), false), NewFile::Made::kMade);
      steps.failures["LinkUnnamed"] = {ErrorKind::kMissing};
      EXPECT_EQ(file.TakeName(Here(), naming),
                proc ? NewFile::Placed::kFailed : NewFile::Placed::kElsewhere);
      EXPECT_TRUE(steps.names.empty());
      LinkedNewFile next(steps);
      ASSERT_EQ(next.Make(Here(), false), NewFile::Made::kMade);
      EXPECT_EQ(steps.names.empty(), proc);
      LinkedNewFile::AllowUnnamedFiles(true);
    }
  }
}

// The name kept for linking, taken: by a crash's leftover (old, held by no
// run), which goes and the name is used; by a run under way or a young
// file, which stay, and a name of random letters is used. Only then are
// other names looked through.
TEST_F(LinkedNewFileTest, TheNameKeptForLinkingIsFreedOfWhatACrashLeft) {
  const struct {
    std::int64_t age;
    bool held;
    bool removed;
  } cases[] = {
      {NewFile::kLeftoverSeconds + 1, false, true},
      {NewFile::kLeftoverSeconds + 1, true, false},
      {NewFile::kLeftoverSeconds, false, false},
  };
  for (const auto& c : cases) {
    FakeSteps steps;
    steps.names = {Native("sig"), kLinked};
    steps.ages[kLinked] = c.age;
    if (c.held) steps.held.insert(kLinked);
    LinkedNewFile file(steps);
    ASSERT_EQ(file.Make(Here(), true), NewFile::Made::kMade);
    EXPECT_EQ(file.TakeName(Here(), NewFile::Naming::kReplacing), NewFile::Placed::kPlaced);
    std::set<NativePath> expected = {Native("sig")};
    if (!c.removed) expected.insert(kLinked);
    EXPECT_EQ(steps.names, expected);
    EXPECT_EQ(std::count(steps.log.begin(), steps.log.end(), "NamesIn"), c.removed ? 0 : 1);
  }
}

// A write goes on after a short one and after a signal, and stops at a
// failure, saying how much it wrote; so does a read after a signal.
TEST_F(LinkedNewFileTest, WritesAndReadsGoOnAfterASignal) {
  using Moved = LinkSteps::Moved;
  const ErrorKind kNone = ErrorKind::kNone;
  const struct {
    std::deque<Moved> writes;
    std::size_t written;
  } cases[] = {
      {{}, 10},
      {{{4, kNone}, {0, ErrorKind::kInterrupted}}, 10},
      {{{4, kNone}, {0, ErrorKind::kNoSpace}}, 4},
      {{{0, ErrorKind::kNoSpace}}, 0},
      {{{3, kNone}, {0, kNone}}, 3},
  };
  const char bytes[10] = {};
  for (const auto& c : cases) {
    FakeSteps steps;
    LinkedNewFile file(steps);
    ASSERT_EQ(file.Make(Here(), false), NewFile::Made::kMade);
    steps.writes = c.writes;
    EXPECT_EQ(file.Write(bytes, sizeof bytes), c.written);
  }
  FakeSteps steps;
  LinkedNewFile file(steps);
  ASSERT_EQ(file.Make(Here(), false), NewFile::Made::kMade);
  char read[10];
  steps.reads = {{0, ErrorKind::kInterrupted}, {3, kNone}};
  EXPECT_EQ(file.ReadAt(0, read, sizeof read), std::optional<std::size_t>(3));
  steps.reads = {{0, ErrorKind::kInputOutput}};
  EXPECT_EQ(file.ReadAt(0, read, sizeof read), std::nullopt);
}

// The attributes first, then the group only where it differs, the mode
// last; any that fails fails the whole.
TEST_F(LinkedNewFileTest, AttributesGroupAndModeInTurn) {
  const struct {
    std::uint32_t group;
    std::map<std::string, std::deque<ErrorKind>> failures;
    bool taken;
    std::vector<std::string> steps;
  } cases[] = {
      {7, {}, true, {"CopyAttributes", "ChangeMode"}},
      {8, {}, true, {"CopyAttributes", "ChangeGroup", "ChangeMode"}},
      {7, {{"CopyAttributes", {ErrorKind::kOther}}}, false, {"CopyAttributes"}},
      {8, {{"ChangeGroup", {ErrorKind::kNotPermitted}}}, false, {"CopyAttributes", "ChangeGroup"}},
      {7, {{"ChangeMode", {ErrorKind::kNotPermitted}}}, false, {"CopyAttributes", "ChangeMode"}},
  };
  for (const auto& c : cases) {
    FakeSteps steps;
    LinkedNewFile file(steps);
    ASSERT_EQ(file.Make(Here(), true), NewFile::Made::kMade);
    steps.failures = c.failures;
    steps.log.clear();
    OldFacts old;
    old.descriptor = 9;
    old.group = c.group;
    old.mode = 0640;
    EXPECT_EQ(file.TakeAttributes(old), c.taken);
    EXPECT_EQ(steps.log, c.steps);
  }
}

}  // namespace
}  // namespace tevra
