#ifndef TEVRA_SYSTEM_NEW_FILE_MOVES_H_
#define TEVRA_SYSTEM_NEW_FILE_MOVES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "system/native_path.h"
#include "system/new_file.h"
#include "system/system_error.h"
#include "system/win32_rules.h"

namespace tevra {

/// The steps with which a new file named from the start, written and open,
/// takes its name where new files are moved to their names (Windows), one
/// system call each: each makes its call and reports what the system said,
/// deciding nothing. A test gives a fake.
class MoveSteps {
 public:
  /// What a call said: its kind and the system's own code (0: done).
  struct Said {
    ErrorKind kind = ErrorKind::kNone;
    std::uint32_t code = 0;
    bool done() const { return code == 0; }
  };

  MoveSteps() = default;
  MoveSteps(const MoveSteps&) = delete;
  MoveSteps& operator=(const MoveSteps&) = delete;
  virtual ~MoveSteps() = default;

  /// Writes the new file's data out to the disk (FlushFileBuffers).
  virtual Said FlushData() = 0;
  /// Waits for the turn of the runs that name a file at name, at most
  /// NewFile::kTurnWait; true when it is held.
  virtual bool TakeTurn(const NativePath& name) = 0;
  /// Gives up the turn, where it is held.
  virtual void LetTurnGo() = 0;
  /// Opens the file at name to be deleted, as a replacement will, and
  /// closes it again.
  virtual Said OpenToDelete(const NativePath& name) = 0;
  /// Takes back the new file's deletion when closed, and closes it, so that
  /// it can be renamed.
  virtual Said KeepAndClose() = 0;
  /// Opens the new file again at its own name, to be deleted when closed.
  virtual void ReopenToDelete() = 0;
  /// Replaces the file at name with the new file (ReplaceFileW).
  virtual Said Replace(const NativePath& name) = 0;
  /// Moves the new file to name where there is none, written through
  /// (MoveFileExW).
  virtual Said Move(const NativePath& name) = 0;
  /// True where the system's replacement makes files of its own beside the
  /// name and may leave them (wine's rf*.tmp; Windows' own makes none).
  virtual bool ReplacementLeavesFiles() = 0;
  /// The files of the new file's folder of the pattern of wine's
  /// replacement's own (rf*.tmp).
  virtual std::vector<win32::ReplacementFile> ReplacementFiles() = 0;
  /// Removes the file of that name in the new file's folder.
  virtual void Remove(const NativePath& name) = 0;
  /// Writes the folder's names out to the disk.
  virtual Said FlushFolder() = 0;
  /// Now, in 100 ns steps (the file system's times).
  virtual std::uint64_t Now() = 0;
};

/// The whole name a new file was made at (empty unless made), and how the
/// making ended.
struct MadeName {
  NewFile::Made made = NewFile::Made::kFailed;
  NativePath path;
};

/// Makes a new file in folder (a whole path ending with a separator) at a
/// name NewFile::NameFor gives leaf, new random letters for each attempt
/// while the name tried is taken, at most NewFile::kNameAttempts: make
/// makes the file at the whole name given (one call), nothing when it did,
/// else the kind of what the system said. kRefused: the folder refuses new
/// files; kFailed: anything else, or no name was free.
MadeName MakeUnderNewName(const NativePath& folder, const NativePath& leaf,
                          const std::function<std::optional<ErrorKind>(const NativePath&)>& make);

/// A file of the new file's folder named as new files are (a dot first), as
/// a listing shows it.
struct ListedFile {
  NativePath name;
  bool directory = false;
  std::uint64_t written = 0;  // when it was last written, in 100 ns steps
};

/// The names among listed that a crash left for the file called leaf, at
/// now (100 ns steps): those NewFile::NameFor gives it, regular, older than
/// NewFile::kLeftoverSeconds (see NewFile::IsLeftover). Windows tells no
/// owner here, and a run under way opens its new file to be deleted when
/// it ends, so every such file is this user's to remove, and none is held.
std::vector<NativePath> NewFileLeftovers(const std::vector<ListedFile>& listed,
                                         const NativePath& leaf, std::uint64_t now);

/// Why a new file in the folder own (a whole path; empty where not known)
/// may not take a name in place_folder, the folder of the target's place:
/// kFailed where that place is not known (empty), kElsewhere where own is
/// not that folder as same (one call, comparing as the system does)
/// tells; nothing where it may.
std::optional<NewFile::Placed> RefusedNaming(
    const NativePath& own, const NativePath& place_folder,
    const std::function<bool(const NativePath&, const NativePath&)>& same);

/// How TakeMovedName ended, and the system's code that the caller is told
/// (0: none).
struct MovedName {
  NewFile::Placed placed = NewFile::Placed::kFailed;
  std::uint32_t told = 0;
};

/// Gives the new file of steps the whole name name, over the file there
/// (replacing) or only where there is none: its data written out first,
/// in the name's turn, a replacement first asked of the old file (a reader
/// that holds it without sharing its deletion: kHeld; nothing there: kTaken),
/// the folder's names written out after. A failed replacement has wine's
/// own leftover removed (the folder is looked through for it only where
/// the replacement makes such files), and the new file moved to the name where the old
/// one is gone already; a file that took no name is open again, to be
/// deleted when closed.
MovedName TakeMovedName(MoveSteps* steps, const NativePath& name, bool replacing);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_NEW_FILE_MOVES_H_
