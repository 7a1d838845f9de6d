/*
 * Gives NewFile its Linux side, in which a new file gets its name by a link or a rename. NewFile's
 * native methods hand over to a LinkedNewFile, which decides what to do and reaches the system
 * through PosixSteps. Text put into the stream comes back through WriteThrough to that same
 * LinkedNewFile, so the stream has to be closed before the file is. Calls wrapped in Checked can
 * be made to fail by tests.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "system/ending_signals_posix.h"
#include "system/extended_attributes.h"
#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"
#include "system/new_file.h"
#include "system/new_file_links.h"

namespace tevra {
namespace {

// The descriptor is closed by the new file itself, after the stream.
int KeepOpen(void*) { return 0; }

// The steps of a linked new file, each one call (see LinkSteps).
class PosixSteps final : public LinkSteps {
 public:
  // RoomFor may grant less than was asked: with 100 bytes wanted and room for 40, only 40 are
  // passed to write, and the caller sees a short count.
  Moved Write(int fd, const char* bytes, std::size_t size) override {
    const std::size_t room = RoomFor(SystemCall::kWrite, size);
    if (room == 0 && size > 0) {
      // No system call ran to set errno, so it is set by hand to agree with the answer.
      errno = ENOSPC;
      return {0, ErrorKind::kNoSpace};
    }
    return MovedAs(Checked(SystemCall::kWrite, [&] { return write(fd, bytes, room); }));
  }
  // pread leaves the descriptor's position alone, so reading back doesn't disturb where the next
  // write goes. At the end of the file it gives 0 bytes and no error.
  Moved ReadAt(int fd, std::uint64_t offset, char* bytes, std::size_t size) override {
    return MovedAs(pread(fd, bytes, size, static_cast<off_t>(offset)));
  }
  // O_EXCL is left out on purpose: with O_TMPFILE it would forbid giving the file a name later,
  // which LinkUnnamed does. A file never linked vanishes with its last descriptor.
  Opened MakeUnnamed(int directory, std::uint32_t mode) override {
    // Read and write: should it not take the name, its content is copied.
    return OpenedAs(Checked(SystemCall::kMakeFile, [&] {
      return openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, mode);
    }));
  }
  // O_EXCL makes a name already there an error, even a dangling symbolic link, so an existing file
  // is never opened as a new one.
  Opened MakeNamed(int directory, const NativePath& name, std::uint32_t mode) override {
    return OpenedAs(Checked(SystemCall::kMakeFile, [&] {
      return openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    mode);
    }));
  }
  // The file has no name to link from, so its entry under /proc stands in. Without
  // AT_SYMLINK_FOLLOW the link would be tried on that entry itself and not on the file. A name
  // already taken is refused, not replaced.
  ErrorKind LinkUnnamed(int fd, int directory, const NativePath& name) override {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return Said(Checked(SystemCall::kLink, [&] {
      return linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
    }));
  }
  // LinkUnnamed goes through this folder, so without /proc mounted an unnamed file could not be
  // named.
  bool UnnamedFilesNameable() override { return access("/proc/self/fd", F_OK) == 0; }
  ErrorKind Link(int directory, const NativePath& from, const NativePath& to) override {
    return Said(Checked(SystemCall::kLink,
                        [&] { return linkat(directory, from.c_str(), directory, to.c_str(), 0); }));
  }
  ErrorKind Rename(int directory, const NativePath& from, const NativePath& to,
                   bool replacing) override {
    const unsigned flags = replacing ? 0 : RENAME_NOREPLACE;
    return Said(Checked(SystemCall::kRename, [&] {
      return renameat2(directory, from.c_str(), directory, to.c_str(), flags);
    }));
  }
  ErrorKind Unlink(int directory, const NativePath& name) override {
    return Said(unlinkat(directory, name.c_str(), 0));
  }
  // fdatasync writes the content and the size needed to read it back, but may leave out times.
  // Flushed is told only of a flush that succeeded.
  ErrorKind FlushData(int fd) override {
    const int flushed = Checked(SystemCall::kFlush, [&] { return fdatasync(fd); });
    if (flushed == 0) Flushed(fd);
    return Said(flushed);
  }
  // A link or rename changes the folder, not the file, so it needs the folder's own fsync to
  // outlast a crash.
  ErrorKind FlushNames(int directory) override {
    const int flushed = Checked(SystemCall::kFlush, [&] { return fsync(directory); });
    if (flushed == 0) Flushed(directory);
    return Said(flushed);
  }
  // LOCK_NB answers at once instead of waiting. The lock belongs to the open file, so it goes when
  // the last descriptor of that opening is closed, however the program ends.
  bool HoldShared(int fd) override { return flock(fd, LOCK_SH | LOCK_NB) == 0; }
  // Fails while any other opening of the file holds even a shared lock.
  bool HoldWhole(int fd) override { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
  void LetGo(int fd) override { flock(fd, LOCK_UN); }
  int Duplicate(int directory) override { return fcntl(directory, F_DUPFD_CLOEXEC, 0); }
  void Close(int fd) override { close(fd); }
  // O_NOFOLLOW refuses a symbolic link at the name, and O_NONBLOCK keeps a FIFO there from
  // blocking the open until a writer comes.
  int OpenToLook(int directory, const NativePath& name) override {
    return openat(directory, name.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  std::optional<Facts> FactsOf(int fd) override {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    return Facts{S_ISREG(info.st_mode), info.st_uid, static_cast<std::int64_t>(info.st_mtime),
                 IdentityOfStat(info), info.st_gid};
  }
  std::optional<FileIdentity> IdentityAt(int directory, const NativePath& name) override {
    struct stat info {};
    if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return IdentityOfStat(info);
  }
  std::vector<NativePath> NamesIn(int directory) override {
    std::vector<NativePath> names;
    // Opened afresh because a duplicate would share its reading position with the caller's
    // descriptor. A folder that can't be opened gives an empty list, like one without matches.
    const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) return names;
    // On success the stream owns fd and closedir closes it; on failure it is still ours to close.
    DIR* entries = fdopendir(fd);
    if (entries == nullptr) {
      close(fd);
      return names;
    }
    while (const dirent* entry = readdir(entries)) names.emplace_back(entry->d_name);
    closedir(entries);
    return names;
  }
  std::uint32_t User() override { return geteuid(); }
  std::int64_t Now() override { return std::time(nullptr); }
  bool CopyAttributes(int from, int to) override { return CopyExtendedAttributes(from, to); }
  // An owner of -1 leaves the owner as it is.
  ErrorKind ChangeGroup(int fd, std::uint32_t group) override {
    return Said(Checked(SystemCall::kChangeGroup,
                        [&] { return fchown(fd, static_cast<uid_t>(-1), group); }));
  }
  ErrorKind ChangeMode(int fd, std::uint32_t mode) override {
    return Said(Checked(SystemCall::kChangeMode, [&] { return fchmod(fd, mode); }));
  }
  void HoldEndingSignals() override { held_.emplace(); }
  void LetEndingSignalsCome() override { held_.reset(); }
  void PublishRemoval(int directory, const NativeChar* name) override {
    // Qualified because the member of the same name hides the free function.
    tevra::PublishRemoval(RemovalSlot::kNewFile, directory, name);
  }

 private:
  // For calls that return 0 on success. The error is read straight after the call, before another
  // can overwrite it.
  static ErrorKind Said(int result) {
    return result == 0 ? ErrorKind::kNone : KindOf(LastSystemError());
  }
  static Moved MovedAs(ssize_t moved) {
    if (moved < 0) return {0, KindOf(LastSystemError())};
    return {static_cast<std::size_t>(moved), ErrorKind::kNone};
  }
  static Opened OpenedAs(int fd) {
    return {fd, fd == -1 ? KindOf(LastSystemError()) : ErrorKind::kNone};
  }
  std::optional<EndingSignalsHeld> held_;
};

}  // namespace

// The linked new file's decisions, over this system's steps.
struct NewFile::Native {
  // Declared before file, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  PosixSteps steps;
  LinkedNewFile file{steps};
};

namespace {

// The stream's writes. A short write marks the stream failed, as a full
// disk does.
ssize_t WriteThrough(void* cookie, const char* bytes, std::size_t size) {
  // The cookie is the file MakeNative gave to fopencookie.
  const std::size_t done = static_cast<LinkedNewFile*>(cookie)->Write(bytes, size);
  if (done == 0 && size > 0) return -1;
  return static_cast<ssize_t>(done);
}

}  // namespace

// Stands here because Native is complete only after its definition above.
void NewFile::NativeDeleter::operator()(Native* native) const { delete native; }

NewFile::NewFile() : native_(new Native) {}

void NewFile::AllowUnnamedFiles(bool allowed) { LinkedNewFile::AllowUnnamedFiles(allowed); }

NewFile::Made NewFile::MakeNative(const TargetFile& target) {
  LinkedNewFile& file = native_->file;
  const Made made = file.Make(target.place(), target.found() == TargetFile::Found::kExisting);
  if (made != Made::kMade) return made;
  // No read or seek function is given: the stream only writes forward, and reading back goes
  // through ReadAtNative.
  stream_ = fopencookie(&file, "w", {nullptr, WriteThrough, nullptr, KeepOpen});
  if (stream_ == nullptr) {
    // There is no stream to close yet, so this only closes the new file and asks for its removal.
    CloseNative(true);
    return Made::kFailed;
  }
  return Made::kMade;
}

std::optional<std::size_t> NewFile::ReadAtNative(std::uint64_t offset, char* bytes,
                                                 std::size_t size) {
  return native_->file.ReadAt(offset, bytes, size);
}

bool NewFile::TakeAttributesNative(const TargetFile& target) {
  return native_->file.TakeAttributes(target.old_facts());
}

NewFile::Placed NewFile::TakeNameNative(const TargetFile& target, Naming naming) {
  return native_->file.TakeName(target.place(), naming);
}

// Done as the name is taken (LinkedNewFile::TakeName), where the place is
// at hand.
void NewFile::RemoveLeftovers() {}

bool NewFile::UnnamedInNative(const TargetFile& target) const {
  return native_->file.UnnamedIn(target.place());
}

bool NewFile::LinksNewFiles() { return true; }

bool NewFile::RemoveSecondNameNative(const TargetFile& target) {
  // Steps of its own, as the call is about the target's names and doesn't touch this object's new
  // file.
  PosixSteps steps;
  return LinkedNewFile::RemoveSecondName(steps, target.place(), target.identity());
}

void NewFile::CloseNative(bool remove) {
  // Closing the stream writes out what it still buffers, through WriteThrough, so it must come
  // while the file is open. KeepOpen leaves the descriptor for the Close below.
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  native_->file.Close(remove);
}

}  // namespace tevra
