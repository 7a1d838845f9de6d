#include "system/new_file_moves.h"

#include <optional>
#include <utility>

namespace tevra {
namespace {

// A second: the file system's times may be that coarse.
constexpr std::uint64_t kTimeSlack = 10000000;

NewFile::Placed PlacedOf(win32::NameAnswer answer) {
  switch (answer) {
    case win32::NameAnswer::kTaken: return NewFile::Placed::kTaken;
    case win32::NameAnswer::kHeld: return NewFile::Placed::kHeld;
    case win32::NameAnswer::kRefusedThere: return NewFile::Placed::kRefusedThere;
    case win32::NameAnswer::kFailed: break;
  }
  return NewFile::Placed::kFailed;
}

// Holds the turn at a name for as long as it lives.
class Turn {
 public:
  Turn(MoveSteps* steps, const NativePath& name) : steps_(steps), held_(steps->TakeTurn(name)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() {
    if (held_) steps_->LetTurnGo();
  }

 private:
  MoveSteps* steps_;
  bool held_;
};

// Replaces the file at name. Wine's replacement makes an empty rf*.tmp
// beside the name to move the old file to, and leaves it when it fails:
// that one goes, never a file that was there before.
MoveSteps::Said Replace(MoveSteps* steps, const NativePath& name) {
  const bool leaves_files = steps->ReplacementLeavesFiles();
  const std::uint64_t started = leaves_files ? steps->Now() - kTimeSlack : 0;
  const std::vector<win32::ReplacementFile> before =
      leaves_files ? steps->ReplacementFiles() : std::vector<win32::ReplacementFile>();
  const MoveSteps::Said said = steps->Replace(name);
  if (said.done()) return said;
  if (leaves_files) {
    for (const NativePath& leftover :
         win32::ReplacementLeftovers(before, steps->ReplacementFiles(), started)) {
      steps->Remove(leftover);
    }
  }
  // The old file may be away from the name already (gone, or under another
  // name) when the new one can't be moved: the new one is moved to the name,
  // so that one of them is there, and what that move says is what counts
  // (a reader holding the new file is waited for, as one holding the old).
  if (win32::MoveAfterFailedReplacement(said.code)) return steps->Move(name);
  return said;
}

}  // namespace

std::vector<NativePath> NewFileLeftovers(const std::vector<ListedFile>& listed,
                                         const NativePath& leaf, std::uint64_t now) {
  std::vector<NativePath> leftovers;
  for (const ListedFile& listed_file : listed) {
    if (!NewFile::IsNameFor(listed_file.name, leaf)) continue;
    NewFile::FoundFile file;
    file.regular = !listed_file.directory;
    file.owned = true;
    file.age_seconds = win32::AgeSeconds(now, listed_file.written);
    if (NewFile::IsLeftover(file)) leftovers.push_back(listed_file.name);
  }
  return leftovers;
}

MadeName MakeUnderNewName(const NativePath& folder, const NativePath& leaf,
                          const std::function<std::optional<ErrorKind>(const NativePath&)>& make) {
  for (int attempt = 0; attempt < NewFile::kNameAttempts; ++attempt) {
    NativePath path = folder + NewFile::NameFor(leaf, NewFile::RandomLetters());
    const std::optional<ErrorKind> refused = make(path);
    if (!refused) return {NewFile::Made::kMade, std::move(path)};
    switch (win32::AnswerToMake(*refused)) {
      case win32::MakeAnswer::kAnotherName: continue;
      case win32::MakeAnswer::kRefused: return {NewFile::Made::kRefused, {}};
      case win32::MakeAnswer::kFailed: return {NewFile::Made::kFailed, {}};
    }
  }
  return {NewFile::Made::kFailed, {}};
}

std::optional<NewFile::Placed> RefusedNaming(
    const NativePath& own, const NativePath& place_folder,
    const std::function<bool(const NativePath&, const NativePath&)>& same) {
  if (place_folder.empty()) return NewFile::Placed::kFailed;
  if (own.empty() || !same(own, place_folder)) return NewFile::Placed::kElsewhere;
  return std::nullopt;
}

MovedName TakeMovedName(MoveSteps* steps, const NativePath& name, bool replacing) {
  if (const MoveSteps::Said flushed = steps->FlushData(); !flushed.done()) {
    return {NewFile::Placed::kFailed, flushed.code};
  }
  // Runs that name a file of one name take turns: wine's replacement moves
  // the old file aside before it moves the new one in, and another run,
  // finding the name free meanwhile, would fail and leave its rf*.tmp, or
  // take the name, leaving the old file aside.
  const Turn turn(steps, name);
  if (replacing) {
    // Asked first, as the replacement will: one that fails so leaves
    // wine's rf*.tmp, and a reader that lets go soon is waited for.
    const MoveSteps::Said refusal = steps->OpenToDelete(name);
    if (!refusal.done()) {
      if (const std::optional<win32::NameAnswer> answer =
              win32::ForetoldByDeleteOpen(refusal.kind)) {
        return {PlacedOf(*answer), refusal.code};
      }
    }
  }
  if (const MoveSteps::Said kept = steps->KeepAndClose(); !kept.done()) {
    return {NewFile::Placed::kFailed, kept.code};
  }
  const MoveSteps::Said named = replacing ? Replace(steps, name) : steps->Move(name);
  if (named.done()) {
    const MoveSteps::Said flushed = steps->FlushFolder();
    if (flushed.done() || win32::FolderFlushUnsupported(flushed.kind, flushed.code)) {
      return {NewFile::Placed::kPlaced, 0};
    }
    return {NewFile::Placed::kPlacedNameNotFlushed, flushed.code};
  }
  steps->ReopenToDelete();
  return {PlacedOf(win32::AnswerToNaming(named.kind)), named.code};
}

}  // namespace tevra
