#include "system/replace_file.h"

#include <cstdint>

#include "system/random_seed.h"

namespace tevra {

ReplacementFile::~ReplacementFile() {
  Abandon();
  CloseOpened();
}

// A name taken all the same is found by the exclusive create, and another
// is tried.
std::string ReplacementFile::NewFileSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits = RandomSeed();
  std::string suffix(kNewFileMark);
  for (std::size_t i = 0; i < kRandomLetters; ++i, bits /= 36) suffix += kLetters[bits % 36];
  return suffix;
}

ReplacementFile::Opened ReplacementFile::Open(const std::string& path) {
  Abandon();
  CloseOpened();
  path_ = path;
  return OpenName(true);
}

std::optional<FileIdentity> ReplacementFile::identity() const {
  if (opened_ != Opened::kExisting) return std::nullopt;
  return identity_;
}

// The stream gets a buffer of its own, which spares the system being asked
// what buffer would suit the file.
bool ReplacementFile::Start(const std::vector<FileIdentity>& keep_apart) {
  keep_apart_ = keep_apart;
  const bool started = StartFile();
  if (started) std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
  return started;
}

// The run opened the name before it waited for the usage log; what it leads
// to now is what gets written. A name that led to nothing is looked at again
// too: the file may have been made meanwhile.
bool ReplacementFile::StartFile() {
  Abandon();
  for (int attempt = 0; attempt <= kReopenAttempts; ++attempt) {
    if (attempt > 0) {
      CloseOpened();
      OpenName(false);
    }
    if (opened_ == Opened::kRefused) return false;
    if (opened_ == Opened::kAbsent) {
      if (attempt == 0) continue;
      return StartAbsent();
    }
    if (IsOneOf(identity_, keep_apart_)) return false;
    if (!LeadsToOpened()) continue;
    if (!replaceable_) return StartInPlace();
    switch (FindTarget()) {
      case Target::kFound: break;
      case Target::kMoved: continue;
      case Target::kUnknown: return StartInPlace();
    }
    if (RenameRefusedThere()) return StartInPlace();
    switch (MakeNewFile()) {
      case Made::kMade: break;
      case Made::kRefusedHere: return StartInPlace();
      case Made::kFailed: return false;
    }
    // What the new file can't carry of the old one, the old one keeps by
    // being written in place.
    if (CarryAttributes()) return true;
    file_.Close();
    Remove();
    return StartInPlace();
  }
  return false;
}

// A file written in place is locked against the other runs that write it
// so, and what it holds is kept, before it is cut.
bool ReplacementFile::StartInPlace() {
  std::optional<std::uint64_t> size;
  if (!AdoptOpened(&size)) return false;
  in_place_ = true;
  backup_.reset();
  if (!size) return true;  // a device or a FIFO: nothing to cut or keep
  in_place_lock_.Lock(file_.get(), kInPlaceWait);
  // Read once the lock is held: another run may have written it meanwhile.
  backup_ = ReadOpened(kBackupLimit);
  if (backup_ && backup_->empty()) return true;
  return TruncateFile(file_.get(), 0);
}

// Another run, or an editor, may have put a file of its own at the name
// since this one was opened: that one is replaced in its turn, as long as
// the system lets this user write it and it could have been replaced itself.
ReplacementFile::Placed ReplacementFile::Place() {
  for (int attempt = 0;; ++attempt) {
    if (NameUnchanged()) {
      const Placed placed = TakesThePlace();
      if (placed != Placed::kTaken) return placed;
    }
    if (attempt == kReopenAttempts || Retarget() == Target::kUnknown) return Placed::kFailed;
  }
}

// The place kept the new file from taking the name: its content goes into
// the file opened instead, as a file written in place.
bool ReplacementFile::WriteInPlaceFrom(File source) {
  if (!StartInPlace()) return false;
  std::array<char, std::size_t{64} * 1024> block;
  for (std::uint64_t offset = 0;;) {
    const std::optional<std::size_t> got =
        ReadSomeAt(source.get(), offset, block.data(), block.size());
    if (!got) return false;
    if (*got == 0) return Flushed();
    if (std::fwrite(block.data(), 1, *got, file_.get()) != *got) return false;
    offset += *got;
  }
}

bool ReplacementFile::Flushed() {
  return std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
}

// The stream is flushed, not closed, before the new file takes its place:
// the new file is still needed open there (its attributes, its link).
bool ReplacementFile::Commit() {
  if (file_.get() == nullptr) return false;
  bool complete = Flushed();
  if (complete && replacing()) {
    switch (Place()) {
      case Placed::kPlaced: break;
      case Placed::kFailed:
      case Placed::kTaken: complete = false; break;
      case Placed::kInPlace: complete = WriteInPlaceFrom(std::move(file_)); break;
    }
  }
  EndInPlace(!complete);
  complete = file_.Close() && complete;
  if (replacing()) Remove();
  CloseOpened();
  return complete;
}

void ReplacementFile::Abandon() {
  EndInPlace(true);
  file_.Close();
  if (replacing()) Remove();
}

// The lock is given up before the file is closed, here or by PutBack.
void ReplacementFile::EndInPlace(bool failed) {
  in_place_lock_.UnlockForClose();
  if (failed && in_place_ && backup_) PutBack();
  in_place_ = false;
  backup_.reset();
}

}  // namespace tevra
