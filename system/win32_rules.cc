/*
 * Decides what Windows' answers mean, with functions that make no system call and keep no state,
 * so a result depends on the arguments alone. One group maps error kinds, codes and attribute bits
 * to the answers the write path acts on. The other works on path text: prefixes are stripped
 * first, then PlaceOfLinkTarget finds the root and walks the parts after it to a folder and a
 * leaf.
 */
#include "system/win32_rules.h"

#include <algorithm>
#include <type_traits>

namespace tevra::win32 {
namespace {

NativePath Native(const char* text) {
  NativePath path;
  for (; *text != '\0'; ++text) path += static_cast<NativeChar>(*text);
  return path;
}

bool IsSeparator(NativeChar c) { return c == '\\' || c == '/'; }

// path with the namespace prefix it starts with taken off where a drive
// follows it, or a share's "UNC\" (which stands for the "\\" that starts a
// share's path); any other path (a volume's, a device's) as it is.
NativePath OutOfNamespace(const NativePath& path, const char* prefix) {
  const NativePath local = Native(prefix);
  const NativePath unc = local + Native("UNC\\");
  if (path.compare(0, unc.size(), unc) == 0) return Native("\\\\") + path.substr(unc.size());
  // The size check keeps the index inside path. In \\?\D:\sigs the colon is at 5, so the prefix
  // goes; in \\?\Volume{5ee1}\sig an "o" is there, so the path stays whole.
  const bool drive = path.size() >= local.size() + 2 && path.compare(0, local.size(), local) == 0 &&
                     path[local.size() + 1] == ':';
  return drive ? path.substr(local.size()) : path;
}

// The length of path's root, a drive ("C:") or a share ("\\\\server\\share");
// nothing for a path that starts with neither.
std::optional<std::size_t> RootLength(const NativePath& path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return std::nullopt;
  std::size_t root = 2;
  // Stops at the second separator after the opening two and leaves it out of the root:
  // \\server\share\sig gives 14, the length of \\server\share. A path that ends sooner is all
  // root.
  for (int separators = 0; root < path.size(); ++root) {
    if (IsSeparator(path[root]) && ++separators == 2) break;
  }
  return root;
}

}  // namespace

MakeAnswer AnswerToMake(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kExists: return MakeAnswer::kAnotherName;
    case ErrorKind::kDenied: return MakeAnswer::kRefused;
    default: return MakeAnswer::kFailed;
  }
}

std::optional<NameAnswer> ForetoldByDeleteOpen(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInUse: return NameAnswer::kHeld;
    case ErrorKind::kMissing: return NameAnswer::kTaken;
    default: return std::nullopt;
  }
}

NameAnswer AnswerToNaming(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kExists:
    case ErrorKind::kMissing: return NameAnswer::kTaken;
    case ErrorKind::kInUse: return NameAnswer::kHeld;
    case ErrorKind::kBusy:
    case ErrorKind::kCrossDevice:
    case ErrorKind::kDenied: return NameAnswer::kRefusedThere;
    default: return NameAnswer::kFailed;
  }
}

bool MoveAfterFailedReplacement(std::uint32_t code) {
  return code == kUnableToMoveReplacement || code == kUnableToMoveReplacement2;
}

bool FolderFlushUnsupported(ErrorKind kind, std::uint32_t code) {
  // kInvalidFunction is looked for by its code, so it counts whatever kind it came as.
  return kind == ErrorKind::kNotSupported || kind == ErrorKind::kDenied ||
         kind == ErrorKind::kInvalid || code == kInvalidFunction;
}

bool AtEnd(std::uint32_t code) { return code == kHandleEof; }

std::int64_t AgeSeconds(std::uint64_t now, std::uint64_t written) {
  // The comparison comes first because the unsigned difference would wrap to a huge age if written
  // were later. A second has 10000000 steps of 100 ns, so 600000000 steps give 60, and a part of a
  // second is dropped.
  return now > written ? static_cast<std::int64_t>((now - written) / 10000000) : 0;
}

bool NothingThere(ErrorKind kind, std::uint32_t code) {
  return kind == ErrorKind::kMissing && code != kPathNotFound;
}

// FNV-1a over the name's UTF-16 units: one name, one mutex.
NativePath TurnName(const NativePath& upper_name) {
  std::uint64_t hash = 14695981039346656037u;
  for (const NativeChar c : upper_name) {
    // Goes through the unsigned type first, so that a negative narrow character isn't widened with
    // its sign.
    const auto unit = static_cast<std::uint16_t>(static_cast<std::make_unsigned_t<NativeChar>>(c));
    // The product wraps at 64 bits, which unsigned arithmetic allows and the hash relies on.
    hash = (hash ^ unit) * 1099511628211u;
  }
  NativePath name = Native("Local\\tevra-name-");
  constexpr char kDigits[] = "0123456789abcdef";
  // Sixteen digits, highest first, with leading zeros kept, so a turn's name has the same length
  // for any hash.
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += static_cast<NativeChar>(kDigits[(hash >> shift) & 0xF]);
  }
  return name;
}

bool TurnHeld(std::uint32_t wait_answer) {
  return wait_answer == kWaitObject || wait_answer == kWaitAbandoned;
}

bool MarkedToStay(std::uint32_t attributes) {
  return (attributes & (kAttributeHidden | kAttributeSystem)) != 0;
}

bool IsFolder(std::uint32_t attributes) { return (attributes & kAttributeDirectory) != 0; }

bool IsLink(std::uint32_t attributes) { return (attributes & kAttributeReparsePoint) != 0; }

// Other failures give true as well, so the answer means something only for an open that succeeded.
bool MadeByThisRun(ErrorKind after_open) { return after_open != ErrorKind::kExists; }

std::vector<NativePath> ReplacementLeftovers(const std::vector<ReplacementFile>& before,
                                             const std::vector<ReplacementFile>& after,
                                             std::uint64_t started) {
  std::vector<NativePath> leftovers;
  for (const ReplacementFile& file : after) {
    const bool seen_before =
        std::any_of(before.begin(), before.end(),
                    [&](const ReplacementFile& earlier) { return earlier.name == file.name; });
    // A file must pass all four tests, as its name alone doesn't tell whose it is. One made in the
    // very step the replacement started still counts.
    if (!seen_before && !file.directory && file.size == 0 && file.made >= started) {
      leftovers.push_back(file.name);
    }
  }
  return leftovers;
}

NativePath PathOfLinkTarget(const NativePath& kept) { return OutOfNamespace(kept, "\\??\\"); }

NativePath PathOfFinalName(const NativePath& given) { return OutOfNamespace(given, "\\\\?\\"); }

std::optional<LinkPlace> PlaceOfLinkTarget(const NativePath& link_folder, const NativePath& target,
                                           bool relative) {
  NativePath whole = target;
  if (relative) {
    const std::optional<std::size_t> link_root = RootLength(link_folder);
    if (!link_root) return std::nullopt;
    // One that starts with a separator starts at the root of the link's
    // drive or share.
    const bool rooted = !target.empty() && IsSeparator(target[0]);
    whole = (rooted ? link_folder.substr(0, *link_root) : link_folder) + target;
  }
  // The root stays; the parts after it are walked, "." and ".." as the
  // system takes them.
  const std::optional<std::size_t> whole_root = RootLength(whole);
  if (!whole_root) return std::nullopt;
  const std::size_t root = *whole_root;
  std::vector<NativePath> parts;
  NativePath part;
  const auto take = [&]() -> bool {
    if (part == Native("..")) {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != Native(".")) {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (std::size_t i = root; i < whole.size(); ++i) {
    if (!IsSeparator(whole[i])) {
      part += whole[i];
    } else if (!take()) {
      return std::nullopt;
    }
  }
  // A target that ends with a separator, "." or ".." names a folder, so there is no leaf to make a
  // file at.
  if (part.empty() || part == Native(".") || part == Native("..")) return std::nullopt;
  // The root was measured without a separator after it, so one is added here. The folder is built
  // with backslashes even where the target used "/", and ends with one, so the leaf can be
  // appended directly.
  LinkPlace place{whole.substr(0, root) + Native("\\"), part};
  for (const NativePath& folder : parts) place.folder += folder + Native("\\");
  return place;
}

}  // namespace tevra::win32
