#include "output/in_place_file.h"

#include <algorithm>
#include <optional>

#include "system/fault_injection.h"
#include "system/free_space.h"

namespace tevra {

// The old content is read once the lock is held: another run may have
// written it meanwhile. A write is begun only where it can be taken back:
// the old content read whole, and room on the disk to write the new one and
// put the old back.
bool InPlaceFile::Begin(TargetFile* target, std::uint64_t size, std::chrono::milliseconds wait) {
  if (state_ != State::kIdle || target->found() != TargetFile::Found::kExisting ||
      !target->regular()) {
    return false;
  }
  file_ = target->TakeForWriting();
  // On a file system that keeps no locks at all no run can hold one: the
  // file is written as on one where none is held.
  if (file_.get() == nullptr || (!lock_.Lock(file_.get(), wait) && !lock_.refused())) {
    End();
    return false;
  }
  std::optional<TargetFile::Start> old = target->ReadStart(kKeptLimit);
  if (!old || old->size > kKeptLimit || !HasRoom(size + old->size)) {
    End();
    return false;
  }
  old_ = std::move(old->bytes);
  old_size_ = old->size;
  written_ = 0;
  trimmed_ = false;
  state_ = State::kWriting;
  put_back_ = {file_.get(), old_.data(), old_.size(), old_size_};
  PublishPutBack(&put_back_);
  return true;
}

// Where the system can't tell its room, the file system is taken to have it.
bool InPlaceFile::HasRoom(std::uint64_t bytes) const {
  const std::optional<std::uint64_t> free = FreeSpaceOf(file_.get());
  return !free || *free >= bytes + kSpareRoom;
}

bool InPlaceFile::Write(const char* bytes, std::size_t size) {
  if (state_ != State::kWriting) return false;
  const InPlaceStep step;
  // A part of the bytes may be written before a write fails. Every write
  // takes room, as on a copy-on-write file system.
  const std::size_t room = RoomFor(SystemCall::kWrite, size);
  written_ += size;
  if (WriteAt(file_.get(), written_ - size, bytes, room) && room == size) return true;
  Abandon();
  return false;
}

bool InPlaceFile::Finish() {
  if (state_ != State::kWriting) return false;
  const InPlaceStep step;
  if (written_ < old_size_) {
    if (!TruncateFile(file_.get(), written_)) {
      Abandon();
      return false;
    }
    trimmed_ = true;
  }
  if (!FlushFileData(file_.get())) {
    Abandon();
    return false;
  }
  End();
  return true;
}

void InPlaceFile::Abandon() {
  if (state_ != State::kWriting) return;
  const InPlaceStep step;
  PutOldBack();
  End();
}

// Only what was changed is written back: the bytes written over, and, once
// the file was trimmed, its old end. So a file-size limit that stopped the
// writing does not stop the putting back.
bool InPlaceFile::PutOldBack() {
  if (written_ == 0 && !trimmed_) return true;  // nothing changed
  const std::uint64_t changed = trimmed_ ? old_size_ : std::min(written_, old_size_);
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(changed, old_.size()));
  const std::size_t room = RoomFor(SystemCall::kWrite, size);
  const bool put = WriteAt(file_.get(), 0, old_.data(), room) && room == size;
  return TruncateFile(file_.get(), old_size_) && put;
}

// The lock is given up after the putting back, and before the close.
void InPlaceFile::End() {
  PublishPutBack(nullptr);
  lock_.UnlockForClose();
  file_.Close();
  state_ = State::kIdle;
}

}  // namespace tevra
