#include "output/in_place_file.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "system/fault_injection.h"
#include "system/free_space.h"
#include "system/system_error.h"

namespace tevra {
namespace {

// wait in words: whole seconds, or milliseconds.
std::string Duration(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " seconds";
  return std::to_string(wait.count()) + " milliseconds";
}

}  // namespace

// The old content is read once the lock is held: another run may have
// written it meanwhile. A write is begun only where it can be taken back:
// the old content read whole, and room on the disk to write the new one and
// put the old back.
InPlaceFile::Step InPlaceFile::Begin(TargetFile* target, std::uint64_t size,
                                     std::chrono::milliseconds wait) {
  if (state_ != State::kIdle || target->found() != TargetFile::Found::kExisting ||
      !target->regular()) {
    return Step::kMisused;
  }
  std::optional<File> taken = target->TakeForWriting();
  if (!taken) return Step::kMisused;
  why_.clear();
  file_ = std::move(*taken);
  if (file_.get() == nullptr) return Failed(SystemErrorText(LastSystemError()));
  // On a file system that keeps no locks at all no run can hold one: the
  // file is written as on one where none is held.
  if (!lock_.Lock(file_.get(), wait) && !lock_.refused()) {
    return Failed("another run held its lock for " + Duration(wait));
  }
  std::optional<TargetFile::Start> old = target->ReadStart(kKeptLimit);
  if (!old) return Failed("its old content can't be read: " + SystemErrorText(LastSystemError()));
  if (old->size > kKeptLimit) {
    return Failed("its old content, over 1 MiB, is too large to be kept to be put back");
  }
  if (!HasRoom(size + old->size)) {
    return Failed("the disk lacks the room to write it in place and keep the old content");
  }
  old_ = std::move(old->bytes);
  old_size_ = old->size;
  written_ = 0;
  trimmed_ = false;
  state_ = State::kWriting;
  put_back_ = {file_.get(), old_.data(), old_.size(), old_size_};
  PublishPutBack(&put_back_);
  return Step::kDone;
}

// Where the system can't tell its room, the file system is taken to have it.
bool InPlaceFile::HasRoom(std::uint64_t bytes) const {
  const std::optional<std::uint64_t> free = FreeSpaceOf(file_.get());
  return !free || *free >= bytes + kSpareRoom;
}

InPlaceFile::Step InPlaceFile::Write(const char* bytes, std::size_t size) {
  if (state_ != State::kWriting) return Step::kMisused;
  const InPlaceStep step;
  // A part of the bytes may be written before a write fails. Every write
  // takes room, as on a copy-on-write file system.
  const std::size_t room = RoomFor(SystemCall::kWrite, size);
  written_ += size;
  if (!WriteAt(file_.get(), written_ - size, bytes, room)) {
    return Failed(SystemErrorText(LastSystemError()));
  }
  return room == size ? Step::kDone : Failed(SystemErrorText(ErrorOf(SystemFailure::kNoRoom)));
}

InPlaceFile::Step InPlaceFile::Finish() {
  if (state_ != State::kWriting) return Step::kMisused;
  const InPlaceStep step;
  if (written_ < old_size_) {
    if (!TruncateFile(file_.get(), written_)) return Failed(SystemErrorText(LastSystemError()));
    trimmed_ = true;
  }
  if (!FlushFileData(file_.get())) {
    return Failed(SystemErrorText(LastSystemError()));
  }
  End();
  return Step::kDone;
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

// Asked as soon as the step failed, before the putting back makes calls of
// its own.
InPlaceFile::Step InPlaceFile::Failed(std::string why) {
  why_ = std::move(why);
  if (state_ == State::kWriting) {
    Abandon();
  } else {
    End();
  }
  return Step::kFailed;
}

// The lock is given up after the putting back, and before the close.
void InPlaceFile::End() {
  PublishPutBack(nullptr);
  lock_.UnlockForClose();
  file_.Close();
  old_.clear();
  old_size_ = written_ = 0;
  trimmed_ = false;
  put_back_ = {};
  state_ = State::kIdle;
}

}  // namespace tevra
