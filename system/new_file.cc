/*
 * Guards the order in which a new file is made, filled, named and dropped, and works out the names
 * it can carry on the way. Make moves state_ from kNone to kWriting, and a successful TakeName
 * moves it on to kNamed. Remove, which the destructor also runs, returns it to kNone. The methods
 * with a Native suffix do the system's part once state_ and the target have been checked. NameFor
 * and IsNameFor must agree on one pattern, since leftovers of a crash are recognised by it.
 */
#include "system/new_file.h"

#include <cstdint>
#include <type_traits>

#include "system/random_seed.h"

namespace tevra {
namespace {

// Exactly 36 characters, matching the divisor in RandomLetters and the ranges IsNameFor accepts.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// True when c continues a character begun before it: a UTF-8 byte after the
// first, or the second half of a UTF-16 surrogate pair. A name cut there
// holds half a character, which some file systems refuse (EILSEQ).
bool ContinuesACharacter(NativeChar c) {
  const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<NativeChar>>(c));
  if (sizeof(NativeChar) == 1) return (unit & 0xC0) == 0x80;
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

NativePath Mark() { return NativePath(NewFile::kNewFileMark.begin(), NewFile::kNewFileMark.end()); }

}  // namespace

NewFile::~NewFile() { Remove(); }

NativePath NewFile::RandomLetters() {
  std::uint64_t bits = RandomSeed();
  NativePath letters;
  // Takes base-36 digits of bits, lowest first: 37 would give "bbaaaa".
  for (std::size_t i = 0; i < kRandomLetters; ++i, bits /= 36) {
    letters += static_cast<NativeChar>(kLetters[bits % 36]);
  }
  return letters;
}

NativePath NewFile::NameFor(const NativePath& leaf, const NativePath& letters) {
  const NativePath suffix = Mark() + letters;
  // With a 13-unit suffix and the leading dot, at most 241 units of leaf fit in 255. The loop then
  // steps back while the first unit dropped continues a character, so a two-byte character at 240
  // and 241 is left out whole.
  std::size_t kept = std::min(leaf.size(), kNameMax - 1 - suffix.size());
  while (kept > 0 && kept < leaf.size() && ContinuesACharacter(leaf[kept])) --kept;
  return NativePath(1, NativeChar{'.'}) + leaf.substr(0, kept) + suffix;
}

bool NewFile::IsNameFor(const NativePath& name, const NativePath& leaf) {
  // The letters here only fill the length, so that leaf is cut just as for a real name; they are
  // then taken off to leave the fixed start.
  NativePath start = NameFor(leaf, NativePath(kRandomLetters, NativeChar{'a'}));
  start.resize(start.size() - kRandomLetters);
  if (name.size() != start.size() + kRandomLetters || name.compare(0, start.size(), start) != 0) {
    return false;
  }
  for (std::size_t i = start.size(); i < name.size(); ++i) {
    const NativeChar c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

bool NewFile::IsLeftover(const FoundFile& file) {
  // The age must exceed the limit: at exactly 60 seconds, or with a write time in the future, the
  // file stays.
  return file.regular && file.owned && file.age_seconds > kLeftoverSeconds && !file.held;
}

NewFile::Made NewFile::Make(const TargetFile& target) {
  if (state_ != State::kNone) return Made::kMisused;
  if (!target.place_open()) return Made::kRefused;
  const Made made = MakeNative(target);
  // state_ is still kNone here, so Make may be called again, while Remove would do nothing.
  if (made != Made::kMade) return made;
  // The stream gets a buffer of its own, which spares the system being
  // asked what buffer would suit the file.
  std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
  state_ = State::kWriting;
  return made;
}

std::optional<std::size_t> NewFile::ReadAt(std::uint64_t offset, char* bytes, std::size_t size) {
  if (state_ == State::kNone) return std::nullopt;
  return ReadAtNative(offset, bytes, size);
}

bool NewFile::TakeAttributesOf(const TargetFile& target) {
  return state_ == State::kWriting && target.found() == TargetFile::Found::kExisting &&
         TakeAttributesNative(target);
}

bool NewFile::UnnamedIn(const TargetFile& target) const {
  return state_ == State::kWriting && UnnamedInNative(target);
}

bool NewFile::RemoveSecondName(const TargetFile& target) {
  return LinksNewFiles() && target.found() == TargetFile::Found::kExisting &&
         RemoveSecondNameNative(target);
}

NewFile::Placed NewFile::TakeName(const TargetFile& target, Naming naming) {
  if (state_ != State::kWriting || target.found() == TargetFile::Found::kClosed ||
      target.found() == TargetFile::Found::kRefused) {
    return Placed::kMisused;
  }
  // On Windows a first attempt closed the stream already.
  if (stream_ != nullptr && (std::fflush(stream_) != 0 || std::ferror(stream_) != 0)) {
    // ferror also reports an earlier failed write, which a later successful fflush would not show.
    return Placed::kFailed;
  }
  const Placed placed = TakeNameNative(target, naming);
  // A name that could not be flushed still counts as taken, or Remove would treat the file as
  // unnamed.
  if (placed != Placed::kPlaced && placed != Placed::kPlacedNameNotFlushed) return placed;
  state_ = State::kNamed;
  if (naming == Naming::kReplacing) RemoveLeftovers();
  return placed;
}

void NewFile::Remove() {
  if (state_ == State::kNone) return;
  // True asks for deletion as well as closing, so state_ must be read before it is reset below.
  CloseNative(state_ == State::kWriting);
  stream_ = nullptr;
  state_ = State::kNone;
}

}  // namespace tevra
