/*
 * Drives the decisions about making, naming and clearing up moved new files without touching a
 * disk. The naming test scripts the system's answers in a ScriptedSteps, hands it to
 * TakeMovedName, and compares both the outcome and the string of calls left behind, so the order
 * of steps is pinned too. The making test passes a lambda in the system's place, and the leftover
 * and folder tests feed made-up listings, times and paths to plain functions.
 */
#include "system/new_file_moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace tevra {
namespace {

// Copies unit by unit without decoding, so where NativeChar is wider than char only ASCII text
// comes out as written.
NativePath Native(const std::string& text) { return NativePath(text.begin(), text.end()); }

using Said = MoveSteps::Said;

// A value-initialised answer means success; its code is the 0 that the placed cases expect to be
// told.
constexpr Said kDone{};

// The system's answers, scripted, and the calls made, in order.
class ScriptedSteps final : public MoveSteps {
 public:
  // Answers start as success, so a case scripts only the step that goes differently.
  Said flush_data = kDone;
  bool turn = true;
  Said open_to_delete = kDone;
  Said keep = kDone;
  Said replace = kDone;
  Said move = kDone;
  Said flush_folder = kDone;
  bool leaves_files = true;  // as wine's replacement does
  // What the folder's rf*.tmp are before the replacement, and after it.
  std::vector<std::vector<win32::ReplacementFile>> listings;
  // A step adds its word and a space, so the expected strings end in a space.
  // ReplacementLeavesFiles and Now add nothing, and a case can't tell when they were asked.
  std::string calls;

  Said FlushData() override { return Call("flush", flush_data); }
  bool TakeTurn(const NativePath&) override {
    calls += "turn ";
    return turn;
  }
  void LetTurnGo() override { calls += "let-go "; }
  Said OpenToDelete(const NativePath&) override { return Call("ask", open_to_delete); }
  Said KeepAndClose() override { return Call("keep", keep); }
  void ReopenToDelete() override { calls += "reopen "; }
  Said Replace(const NativePath&) override { return Call("replace", replace); }
  Said Move(const NativePath&) override { return Call("move", move); }
  bool ReplacementLeavesFiles() override { return leaves_files; }
  // Each call uses up the front listing, the first being the folder before the replacement and the
  // second after it. Once they run out the folder looks empty, so most cases need no listings.
  std::vector<win32::ReplacementFile> ReplacementFiles() override {
    calls += "list ";
    if (listings.empty()) return {};
    std::vector<win32::ReplacementFile> listing = listings.front();
    listings.erase(listings.begin());
    return listing;
  }
  void Remove(const NativePath& name) override {
    calls += "remove:" + std::string(name.begin(), name.end()) + " ";
  }
  Said FlushFolder() override { return Call("flush-folder", flush_folder); }
  // A fixed clock, so that listed times can be set against it: rf2222.tmp below bears this very
  // time, rf1111.tmp one 1000000 steps earlier.
  std::uint64_t Now() override { return 50000000; }

 private:
  // Records the call before answering, so a step that fails is in the string as well.
  Said Call(const char* what, Said said) {
    calls += std::string(what) + " ";
    return said;
  }
};

// Each answer of the system along the way to the name, and what is done
// then: what the caller is told, and which calls were made.
TEST(NewFileMovesTest, EachAnswerOnTheWayToTheNameIsActedOn) {
  const struct {
    const char* what;
    bool replacing;
    // Runs on fresh steps before the naming starts. A plain function pointer is enough because the
    // lambdas capture nothing.
    void (*script)(ScriptedSteps*);
    NewFile::Placed placed;
    std::uint32_t told;
    const char* calls;
  } cases[] = {
      {"replaced", true, [](ScriptedSteps*) {}, NewFile::Placed::kPlaced, 0,
       "flush turn ask keep list replace flush-folder let-go "},
      {"new", false, [](ScriptedSteps*) {}, NewFile::Placed::kPlaced, 0,
       "flush turn keep move flush-folder let-go "},
      {"data not written out", true,
       [](ScriptedSteps* s) {
         // The data is flushed before the turn is taken, so a failure here leaves no turn to let
         // go.
         s->flush_data = {ErrorKind::kInputOutput, 1117};
       },
       NewFile::Placed::kFailed, 1117, "flush "},
      {"a reader holds the old file: waited for, the new file still open", true,
       [](ScriptedSteps* s) {
         // The ask comes before the keep, so the new file is still open and there is nothing to
         // reopen.
         s->open_to_delete = {ErrorKind::kInUse, 32};
       },
       NewFile::Placed::kHeld, 32, "flush turn ask let-go "},
      {"the old file away (another run's replacement)", true,
       [](ScriptedSteps* s) {
         s->open_to_delete = {ErrorKind::kMissing, 2};
       },
       NewFile::Placed::kTaken, 2, "flush turn ask let-go "},
      {"an answer of the ask that tells nothing: the replacement tells", true,
       [](ScriptedSteps* s) {
         s->open_to_delete = {ErrorKind::kDenied, 5};
       },
       NewFile::Placed::kPlaced, 0, "flush turn ask keep list replace flush-folder let-go "},
      {"the deletion can't be taken back", true,
       [](ScriptedSteps* s) {
         // The keep failed, so the new file was not closed: neither a replacement nor a reopen
         // follows.
         s->keep = {ErrorKind::kDenied, 5};
       },
       NewFile::Placed::kFailed, 5, "flush turn ask keep let-go "},
      {"a reader came in between: wine's own rf*.tmp goes, never the user's", true,
       [](ScriptedSteps* s) {
         s->replace = {ErrorKind::kInUse, 32};
         // rf1111.tmp is in both listings, so it was there before the replacement and stays.
         // rf2222.tmp is only in the second and is removed.
         s->listings = {{{Native("rf1111.tmp"), false, 0, 49000000}},
                        {{Native("rf1111.tmp"), false, 0, 49000000},
                         {Native("rf2222.tmp"), false, 0, 50000000}}};
       },
       NewFile::Placed::kHeld, 32,
       "flush turn ask keep list replace list remove:rf2222.tmp reopen let-go "},
      {"a replacement that leaves no files of its own (Windows): the folder not looked through",
       true,
       [](ScriptedSteps* s) {
         s->leaves_files = false;
         s->replace = {ErrorKind::kInUse, 32};
       },
       NewFile::Placed::kHeld, 32, "flush turn ask keep replace reopen let-go "},
      {"the old file moved aside, the new one not: moved to the name", true,
       [](ScriptedSteps* s) {
         // With this code the old file no longer has the name, so a move that replaces nothing can
         // finish the work. The caller is told 0, not the replacement's code.
         s->replace = {ErrorKind::kOther, win32::kUnableToMoveReplacement};
       },
       NewFile::Placed::kPlaced, 0,
       "flush turn ask keep list replace list move flush-folder let-go "},
      {"the old file gone, the new one held: what the move said counts", true,
       [](ScriptedSteps* s) {
         s->replace = {ErrorKind::kOther, win32::kUnableToMoveReplacement};
         // The later answer wins: 32 is told, and the new file, still under its own name, is
         // reopened.
         s->move = {ErrorKind::kInUse, 32};
       },
       NewFile::Placed::kHeld, 32, "flush turn ask keep list replace list move reopen let-go "},
      {"the place refuses renames", true,
       [](ScriptedSteps* s) {
         s->replace = {ErrorKind::kBusy, 1175};
       },
       NewFile::Placed::kRefusedThere, 1175,
       "flush turn ask keep list replace list reopen let-go "},
      {"a new name taken meanwhile", false,
       [](ScriptedSteps* s) {
         s->move = {ErrorKind::kExists, 183};
       },
       NewFile::Placed::kTaken, 183, "flush turn keep move reopen let-go "},
      {"names not written out", false,
       [](ScriptedSteps* s) {
         // The move is already done when the folder's flush fails, so the file counts as placed
         // and isn't reopened; the code is still passed on.
         s->flush_folder = {ErrorKind::kInputOutput, 1117};
       },
       NewFile::Placed::kPlacedNameNotFlushed, 1117, "flush turn keep move flush-folder let-go "},
      {"a file system that can't flush a folder", false,
       [](ScriptedSteps* s) {
         // This one code is taken as success and told as 0, unlike the 1117 of the case before.
         s->flush_folder = {ErrorKind::kOther, win32::kInvalidFunction};
       },
       NewFile::Placed::kPlaced, 0, "flush turn keep move flush-folder let-go "},
      {"the turn not had in time: gone on without", false,
       [](ScriptedSteps* s) { s->turn = false; }, NewFile::Placed::kPlaced, 0,
       "flush turn keep move flush-folder "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, since a run uses up the listings and adds to the calls.
    ScriptedSteps steps;
    c.script(&steps);
    const MovedName moved = TakeMovedName(&steps, Native("C:\\sig"), c.replacing);
    EXPECT_EQ(moved.placed, c.placed);
    EXPECT_EQ(moved.told, c.told);
    EXPECT_EQ(steps.calls, c.calls);
  }
}

// Names are tried while each is taken, up to the named count; any other
// answer ends the making at once.
TEST(NewFileMovesTest, ANewFileTriesNamesOnlyWhileTheyAreTaken) {
  using Made = NewFile::Made;
  // As many refusals as there are attempts. The lambda below would let one more attempt succeed,
  // so a count one too high would show as kMade.
  const std::vector<ErrorKind> taken(NewFile::kNameAttempts, ErrorKind::kExists);
  const struct {
    std::vector<ErrorKind> answers;  // the system's, until one makes the file
    Made made;
    std::size_t attempts;
  } cases[] = {
      {{}, Made::kMade, 1},
      {{ErrorKind::kExists, ErrorKind::kExists}, Made::kMade, 3},
      {taken, Made::kFailed, NewFile::kNameAttempts},
      {{ErrorKind::kDenied}, Made::kRefused, 1},
      {{ErrorKind::kNoSpace}, Made::kFailed, 1},
      {{ErrorKind::kExists, ErrorKind::kNone}, Made::kFailed, 2},
  };
  const NativePath folder = Native("C:\\mail\\");
  const NativePath leaf = Native("sig.txt");
  for (const auto& c : cases) {
    std::vector<NativePath> tried;
    const MadeName made =
        MakeUnderNewName(folder, leaf, [&](const NativePath& path) -> std::optional<ErrorKind> {
          tried.push_back(path);
          // The path is already in tried, so its size is the number of this attempt. With two
          // answers, attempts 1 and 2 get them and attempt 3 makes the file. Only nullopt means
          // made: an answer of kNone still ends in kFailed.
          if (tried.size() > c.answers.size()) return std::nullopt;
          return c.answers[tried.size() - 1];
        });
    EXPECT_EQ(made.made, c.made) << tried.size();
    // Stops the test here on a mismatch, before tried.back() is used below.
    ASSERT_EQ(tried.size(), c.attempts);
    for (const NativePath& path : tried) {
      EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
      EXPECT_TRUE(NewFile::IsNameFor(path.substr(folder.size()), leaf));
    }
    EXPECT_EQ(made.path, c.made == Made::kMade ? tried.back() : NativePath());
  }
}

// Only a regular file of the new files' pattern for that name, untouched
// for over the leftover age, is a crash's leftover.
TEST(NewFileMovesTest, OnlyAnOldFileOfTheNewFilesPatternIsALeftover) {
  constexpr std::uint64_t kSecond = 10000000;
  // Has to be larger than the leftover age plus a second, or the unsigned subtraction for old
  // would wrap.
  constexpr std::uint64_t kNow = 1000 * kSecond;
  const NativePath leaf = Native("sig.txt");
  // These two times lie one second to either side of the limit.
  const std::uint64_t old = kNow - (NewFile::kLeftoverSeconds + 1) * kSecond;
  const std::uint64_t young = kNow - (NewFile::kLeftoverSeconds - 1) * kSecond;
  // Only the first entry meets every condition. The one dated after kNow guards the unsigned
  // arithmetic: now minus its time would wrap to a huge age and make it look old.
  const std::vector<ListedFile> listed = {
      {Native(".sig.txt.tevra-abc123"), false, old},
      {Native(".sig.txt.tevra-abc124"), false, young},
      {Native(".sig.txt.tevra-abc125"), true, old},
      {Native(".sig.txt.tevra-abc126"), false, kNow + kSecond},  // a clock set back
      {Native(".sig2.txt.tevra-abc123"), false, old},
      {Native(".sig.txt.tevra-ABC123"), false, old},
      {Native(".profile"), false, old},
  };
  EXPECT_EQ(NewFileLeftovers(listed, leaf, kNow), std::vector<NativePath>{listed[0].name});
}

// A new file takes a name only in its own folder, and only where the
// place is known; the folders are compared as the system compares them.
TEST(NewFileMovesTest, ANewFileIsNamedOnlyInItsOwnKnownFolder) {
  const auto same = [](const NativePath& a, const NativePath& b) {
    // An empty folder must be dealt with before the comparison is called, so being called with one
    // fails the test.
    EXPECT_FALSE(a.empty() || b.empty());
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](NativeChar x, NativeChar y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  };
  const struct {
    const char* own;
    const char* place;
    // Nothing when the naming may go on. An unknown place is a failure, while an unknown folder of
    // the file's own counts as elsewhere.
    std::optional<NewFile::Placed> refused;
  } cases[] = {
      {"C:\\home\\", "C:\\home\\", std::nullopt},
      {"C:\\Home\\", "C:\\home\\", std::nullopt},
      {"C:\\home\\", "", NewFile::Placed::kFailed},
      {"", "C:\\home\\", NewFile::Placed::kElsewhere},
      {"C:\\home\\", "D:\\home\\", NewFile::Placed::kElsewhere},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusedNaming(Native(c.own), Native(c.place), same), c.refused)
        << c.own << " " << c.place;
  }
}

}  // namespace
}  // namespace tevra
