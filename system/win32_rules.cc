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

bool MoveAfterFailedReplacement(std::uint32_t code) { return code == kUnableToMoveReplacement; }

bool FolderFlushUnsupported(ErrorKind kind, std::uint32_t code) {
  return kind == ErrorKind::kNotSupported || kind == ErrorKind::kDenied ||
         kind == ErrorKind::kInvalid || code == kInvalidFunction;
}

bool AtEnd(std::uint32_t code) { return code == kHandleEof; }

std::int64_t AgeSeconds(std::uint64_t now, std::uint64_t written) {
  return now > written ? static_cast<std::int64_t>((now - written) / 10000000) : 0;
}

bool NothingThere(ErrorKind kind, std::uint32_t code) {
  return kind == ErrorKind::kMissing && code != kPathNotFound;
}

// FNV-1a over the name's UTF-16 units: one name, one mutex.
NativePath TurnName(const NativePath& upper_name) {
  std::uint64_t hash = 14695981039346656037u;
  for (const NativeChar c : upper_name) {
    const auto unit = static_cast<std::uint16_t>(static_cast<std::make_unsigned_t<NativeChar>>(c));
    hash = (hash ^ unit) * 1099511628211u;
  }
  NativePath name = Native("Local\\tevra-name-");
  constexpr char kDigits[] = "0123456789abcdef";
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

bool MadeByThisRun(ErrorKind after_open) { return after_open != ErrorKind::kExists; }

std::vector<NativePath> ReplacementLeftovers(const std::vector<ReplacementFile>& before,
                                             const std::vector<ReplacementFile>& after,
                                             std::uint64_t started) {
  std::vector<NativePath> leftovers;
  for (const ReplacementFile& file : after) {
    const bool seen_before =
        std::any_of(before.begin(), before.end(),
                    [&](const ReplacementFile& earlier) { return earlier.name == file.name; });
    if (!seen_before && !file.directory && file.size == 0 && file.made >= started) {
      leftovers.push_back(file.name);
    }
  }
  return leftovers;
}

NativePath PathOfLinkTarget(const NativePath& kept) {
  const NativePath unc = Native("\\??\\UNC\\");
  const NativePath local = Native("\\??\\");
  if (kept.compare(0, unc.size(), unc) == 0) return Native("\\\\") + kept.substr(unc.size());
  if (kept.compare(0, local.size(), local) == 0) return kept.substr(local.size());
  return kept;
}

std::optional<LinkPlace> PlaceOfLinkTarget(const NativePath& link_folder, const NativePath& target,
                                           bool relative) {
  const NativePath whole = relative ? link_folder + target : target;
  // The root (a drive "C:" or a share "\\server\share") stays; the parts
  // after it are walked, "." and ".." as the system takes them.
  std::size_t root = 0;
  if (whole.size() >= 2 && whole[1] == ':') {
    root = 2;
  } else if (whole.size() >= 2 && IsSeparator(whole[0]) && IsSeparator(whole[1])) {
    root = 2;
    for (int separators = 0; root < whole.size(); ++root) {
      if (IsSeparator(whole[root]) && ++separators == 2) break;
    }
  } else {
    return std::nullopt;
  }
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
  if (part.empty() || part == Native(".") || part == Native("..")) return std::nullopt;
  LinkPlace place{whole.substr(0, root) + Native("\\"), part};
  for (const NativePath& folder : parts) place.folder += folder + Native("\\");
  return place;
}

}  // namespace tevra::win32
