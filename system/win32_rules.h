#ifndef TEVRA_SYSTEM_WIN32_RULES_H_
#define TEVRA_SYSTEM_WIN32_RULES_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "system/native_path.h"
#include "system/system_error.h"

namespace tevra {

/// What Windows' answers mean for the output's write path and the locks:
/// the Windows files make one call each and report what the system said,
/// and every decision on it is taken here (and, for the way of a new file
/// to its name, in new_file_moves), in code that builds and is tested
/// everywhere. Codes come as their kinds (ErrorKind, which the
/// Windows file of system_error fills), save the few that mean more here;
/// the numbers are Win32's own, which never change (the Windows files check
/// them against the system's headers).
namespace win32 {

// The codes that mean more here than their kind (see ErrorKind) says.
constexpr std::uint32_t kInvalidFunction = 1;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kHandleEof = 38;
constexpr std::uint32_t kUnableToMoveReplacement = 1176;
constexpr std::uint32_t kUnableToMoveReplacement2 = 1177;

constexpr std::uint32_t kAttributeHidden = 0x2;
constexpr std::uint32_t kAttributeSystem = 0x4;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeReparsePoint = 0x400;

constexpr std::uint32_t kWaitObject = 0;
constexpr std::uint32_t kWaitAbandoned = 0x80;

/// How an attempt to make a new file under a name of random letters ended:
/// kAnotherName, the name is taken (another is tried, up to
/// NewFile::kNameAttempts); kRefused, the folder refuses new files;
/// kFailed, anything else.
enum class MakeAnswer { kAnotherName, kRefused, kFailed };
MakeAnswer AnswerToMake(ErrorKind kind);

/// How a new file's attempt to take its name ended, as NewFile::Placed
/// tells it (TakeMovedName gives it as one of those).
enum class NameAnswer { kTaken, kHeld, kRefusedThere, kFailed };

/// What a failed open of the file to be replaced, asked for deletion as the
/// replacement will, foretells: kHeld, another program holds it without
/// sharing its deletion (it may soon let go); kTaken, nothing is there, as
/// while another run's replacement has it aside; nothing, the replacement
/// is tried (it will tell).
std::optional<NameAnswer> ForetoldByDeleteOpen(ErrorKind kind);

/// What a failed replacement or move to the name means (see NameAnswer):
/// the name taken or the old file gone meanwhile (kTaken, looked at again),
/// the old file held (kHeld), the place refusing renames though the file
/// may be written (kRefusedThere: written in place), else kFailed.
NameAnswer AnswerToNaming(ErrorKind kind);

/// True when a replacement that failed so has moved the old file away from
/// the name already (deleted it, or left it under another name) and the new
/// one must be moved to the name, so that one of them is there.
bool MoveAfterFailedReplacement(std::uint32_t code);

/// True when a failed flush of a folder's names says the file system keeps
/// no such flush (it can't open or flush a folder), where the names are as
/// durable as it makes them; false for a flush that failed (a failing disk).
bool FolderFlushUnsupported(ErrorKind kind, std::uint32_t code);

/// True when a failed read at an offset says the offset is at or past the
/// file's end (nothing read), not that the read failed.
bool AtEnd(std::uint32_t code);

/// Whole seconds from written to now, both in 100 ns steps; 0 when written
/// is not before now (a clock set back).
std::int64_t AgeSeconds(std::uint64_t now, std::uint64_t written);

/// True when a failed open for writing says nothing is at the name; a
/// missing folder (kPathNotFound) is refused.
bool NothingThere(ErrorKind kind, std::uint32_t code);

/// Runs that name a file of one name take turns at it (see
/// NewFile::kTurnWait): the name of the system's mutex for the name, given
/// in capitals (names are compared without case), the same for every run.
NativePath TurnName(const NativePath& upper_name);

/// True when a wait for the turn's mutex that answered so holds it: got, or
/// given up by a run that ended holding it; false when it timed out or
/// failed, and the run goes on without.
bool TurnHeld(std::uint32_t wait_answer);

/// A file attribute word: true for a file marked to stay what it is (hidden
/// or a system file), which is written in place, never replaced.
bool MarkedToStay(std::uint32_t attributes);

/// A file attribute word: true for a folder.
bool IsFolder(std::uint32_t attributes);

/// A file attribute word of a name that leads to nothing: true when the
/// name is a link (a reparse point).
bool IsLink(std::uint32_t attributes);

/// Made through a link with "open, or make": the run made it when the
/// system said the file was not there already.
bool MadeByThisRun(ErrorKind after_open);

/// A file of the pattern of wine's replacement's own files (rf*.tmp) in
/// the folder, as a listing shows it.
struct ReplacementFile {
  NativePath name;
  bool directory = false;
  std::uint64_t size = 0;
  std::uint64_t made = 0;  // when it was made, in 100 ns steps
};

/// Wine's ReplaceFileW makes an empty rfXXXX.tmp beside the name to move
/// the old file to, and leaves it when it fails: the names to remove after a
/// failed replacement are those the listing after shows and the listing
/// before did not, regular, still empty and made since the replacement
/// began (started). A user's own file of the pattern is never among them.
std::vector<NativePath> ReplacementLeftovers(const std::vector<ReplacementFile>& before,
                                             const std::vector<ReplacementFile>& after,
                                             std::uint64_t started);

/// A whole link target as the system keeps it (\??\C:\..., or
/// \??\UNC\server\share\...) as a path (C:\..., \\server\share\...);
/// any other text as it is.
NativePath PathOfLinkTarget(const NativePath& kept);

/// A whole path as the system gives it for an open file or a full name
/// (\\?\C:\..., or \\?\UNC\server\share\...) as a path (C:\...,
/// \\server\share\...); any other text (a volume's \\?\Volume{...}\...)
/// as it is.
NativePath PathOfFinalName(const NativePath& given);

/// Where a link that leads to nothing leads, from its folder (a whole path
/// ending with a separator) and the target it holds (relative or whole):
/// the folder and leaf its file is to be made at; nothing when that can't
/// be told (no leaf, a target that climbs above its root).
struct LinkPlace {
  NativePath folder;
  NativePath leaf;
};
std::optional<LinkPlace> PlaceOfLinkTarget(const NativePath& link_folder, const NativePath& target,
                                           bool relative);

}  // namespace win32
}  // namespace tevra

#endif  // TEVRA_SYSTEM_WIN32_RULES_H_
