/*
 * Carries out TargetFile's steps with POSIX and Linux calls. PosixNameCalls wraps the raw calls
 * and is handed to functions such as LookAt and StillLeadsThere, which work out what a name leads
 * to. What they find is a Look, kept in Native, and TakeFacts copies the file's facts from it into
 * the TargetFile. Failures of opening travel back through errno. Native holds the descriptors of
 * the file and its directory until CloseNative closes them or TakeForWritingNative hands the
 * file's one to a stream.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "system/ending_signals_posix.h"
#include "system/fault_injection_posix.h"
#include "system/native_identity_posix.h"
#include "system/target_file.h"
#include "system/target_look.h"

namespace tevra {
namespace {

// result is what the stat call returned, and errno is read before another call can change it.
// Because info is a reference, callers may fill it in the same argument list: it is read here,
// after that call has finished.
NodeFacts NodeFactsOfStat(int result, const struct stat& info) {
  NodeFacts facts;
  if (result != 0) {
    facts.error = errno;
    return facts;
  }
  facts.identity = IdentityOfStat(info);
  facts.kind = S_ISREG(info.st_mode)    ? NodeFacts::Kind::kRegular
               : S_ISDIR(info.st_mode)  ? NodeFacts::Kind::kDirectory
               : S_ISFIFO(info.st_mode) ? NodeFacts::Kind::kFifo
               : S_ISLNK(info.st_mode)  ? NodeFacts::Kind::kLink
                                        : NodeFacts::Kind::kOther;
  facts.owner = info.st_uid;
  facts.group = info.st_gid;
  // Drops the file type and keeps the permissions with the set-ID and sticky bits: 0100644 becomes
  // 0644.
  facts.mode = info.st_mode & 07777;
  facts.links = info.st_nlink;
  facts.size = static_cast<std::uint64_t>(info.st_size);
  return facts;
}

// What statx told (result its return value); where the kernel has no
// statx, the C library answers from stat, telling neither mount nor
// attributes.
NodeFacts NodeFactsOfStatx(int result, const struct statx& info) {
  NodeFacts facts;
  if (result != 0) {
    facts.error = errno;
    return facts;
  }
  // Going by way of struct stat puts device numbers in the form fstat gives, so identities from
  // either call can be compared, and keeps the choice of kind in one place.
  struct stat basic {};
  basic.st_dev = makedev(info.stx_dev_major, info.stx_dev_minor);
  basic.st_ino = info.stx_ino;
  basic.st_mode = info.stx_mode;
  basic.st_uid = info.stx_uid;
  basic.st_gid = info.stx_gid;
  basic.st_nlink = info.stx_nlink;
  basic.st_size = static_cast<off_t>(info.stx_size);
  facts = NodeFactsOfStat(0, basic);
  if ((info.stx_mask & STATX_MNT_ID) != 0) facts.mount = info.stx_mnt_id;
  constexpr std::uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  // Told takes both bits in the mask, but one set bit is enough for fixed: where just append-only
  // is reported and set, fixed_told is false and fixed is true.
  facts.fixed_told = (info.stx_attributes_mask & kFixed) == kFixed;
  facts.fixed = (info.stx_attributes & info.stx_attributes_mask & kFixed) != 0;
  return facts;
}

constexpr unsigned kFactsAsked = STATX_BASIC_STATS | STATX_MNT_ID;

Opened OpenedBy(int fd) { return {fd, fd == -1 ? errno : 0}; }

int At(int directory) { return directory == NameCalls::kWorkingDirectory ? AT_FDCWD : directory; }

// Each call as the system answers it; the opens of the name and the
// lookups of its parts go through the fault seam.
class PosixNameCalls final : public NameCalls {
 public:
  // Without O_NONBLOCK a FIFO waits for a reader; with it, the open fails with ENXIO, which KindOf
  // calls kNoReader. There is no O_TRUNC, so content stays. With create, O_CREAT without O_EXCL
  // follows a link to nothing and makes its target, with 0666 cut by the umask.
  Opened OpenToWrite(const std::string& path, bool block, bool create) override {
    const int flags =
        O_WRONLY | O_CLOEXEC | O_NOCTTY | (block ? 0 : O_NONBLOCK) | (create ? O_CREAT : 0);
    return OpenedBy(Checked(SystemCall::kOpen, [&] { return open(path.c_str(), flags, 0666); }));
  }

  // O_PATH gives a descriptor good for lookups even on a directory that may be searched but not
  // read.
  Opened OpenDirectory(int at, const std::string& part, bool path_only) override {
    return OpenedBy(
        openat(At(at), part.c_str(), (path_only ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC));
  }

  // O_PATH with O_NOFOLLOW opens the link itself, whose text ReadLink can then read with an empty
  // leaf.
  Opened OpenLink(int directory, const std::string& leaf) override {
    return OpenedBy(openat(directory, leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  }

  // With directory -1 the name is opened as a path and links are followed; otherwise a link as the
  // last part is refused. O_NONBLOCK keeps a FIFO without a writer from holding up the open.
  Opened OpenToRead(int directory, const std::string& name) override {
    constexpr int kRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    return OpenedBy(directory == -1 ? open(name.c_str(), kRead)
                                    : openat(directory, name.c_str(), kRead | O_NOFOLLOW));
  }

  // Most names are no link, and most links are short: a small buffer on the
  // stack first keeps the stack a page shallower than one of PATH_MAX would,
  // and only a link that fills it is read again into one of that size.
  LinkText ReadLink(int directory, const std::string& leaf) override {
    std::array<char, 256> near{};
    LinkText link = ReadLinkInto(directory, leaf, near.data(), near.size());
    if (link.error != 0 || link.whole) return link;
    std::string far(PATH_MAX, '\0');
    return ReadLinkInto(directory, leaf, far.data(), far.size());
  }

  NodeFacts FactsOf(int fd) override {
    struct stat info {};
    return NodeFactsOfStat(fstat(fd, &info), info);
  }

  NodeFacts FactsAt(int directory, const std::string& leaf) override {
    struct statx info {};
    const int result = Checked(SystemCall::kLookUp, [&] {
      return statx(directory, leaf.c_str(), AT_SYMLINK_NOFOLLOW, kFactsAsked, &info);
    });
    return NodeFactsOfStatx(result, info);
  }

  NodeFacts FactsOfName(const std::string& path) override {
    struct statx info {};
    return NodeFactsOfStatx(statx(AT_FDCWD, path.c_str(), 0, kFactsAsked, &info), info);
  }

  DirectoryFacts FactsOfDirectory(int directory) override {
    struct statx info {};
    DirectoryFacts facts;
    if (statx(directory, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &info) != 0) {
      facts.error = errno;
      return facts;
    }
    facts.identity = {static_cast<std::uint64_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                      info.stx_ino};
    if ((info.stx_mask & STATX_MNT_ID) != 0) facts.mount = info.stx_mnt_id;
    const std::uint64_t told = info.stx_attributes & info.stx_attributes_mask;
    facts.append_only = (told & STATX_ATTR_APPEND) != 0;
    facts.immutable = (told & STATX_ATTR_IMMUTABLE) != 0;
    return facts;
  }

  std::int64_t FileSystemOf(int directory) override {
    struct statfs info {};
    return fstatfs(directory, &info) == 0 ? static_cast<std::int64_t>(info.f_type) : -1;
  }

  std::optional<char> FirstByteOf(const std::string& path) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) return std::nullopt;
    char byte = 0;
    const bool read_one = read(fd, &byte, 1) == 1;
    close(fd);
    return read_one ? std::optional<char>(byte) : std::nullopt;
  }

  // The user a process acts as changes only by its own call, which this
  // program never makes: asked once.
  std::uint32_t EffectiveUser() override {
    static const uid_t user = geteuid();
    return user;
  }

  // Sets all changeable status flags to 0, O_APPEND among them; of these, OpenToWrite sets just
  // O_NONBLOCK.
  int MakeBlocking(int fd) override { return fcntl(fd, F_SETFL, 0) == 0 ? 0 : errno; }

  ReadDone ReadAt(int fd, char* bytes, std::size_t size, std::uint64_t offset) override {
    const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    return {got, got < 0 ? errno : 0};
  }

  int Remove(int directory, const std::string& leaf) override {
    return unlinkat(directory, leaf.c_str(), 0) == 0 ? 0 : errno;
  }

  void Close(int fd) override { close(fd); }

 private:
  static LinkText ReadLinkInto(int directory, const std::string& leaf, char* target,
                               std::size_t size) {
    const ssize_t length =
        leaf.empty() ? readlinkat(directory, "", target, size) : Checked(SystemCall::kLookUp, [&] {
          return readlinkat(directory, leaf.c_str(), target, size);
        });
    LinkText link;
    if (length < 0) {
      link.error = errno;
      return link;
    }
    // readlinkat cuts a long text without saying so, so a full buffer counts as cut: 255 bytes in
    // 256 are whole, 256 are not. It adds no terminating null either, hence the assign by length.
    link.whole = static_cast<std::size_t>(length) < size;
    link.text.assign(target, static_cast<std::size_t>(length));
    return link;
  }
};

PosixNameCalls& Calls() {
  static PosixNameCalls calls;
  return calls;
}

Place PlaceOf(const Located& located) {
  Place place;
  place.directory = located.directory;
  place.leaf = located.leaf;
  place.identity = located.identity;
  place.names_fixed = located.names_fixed;
  return place;
}

}  // namespace

// What looking at the name found (the descriptor of the file opened, its
// place, the descriptor link the name went through, what the system told of
// the file when it was opened), and the place as NewFile takes it (its
// directory is look's).
struct TargetFile::Native {
  Look look;
  Place place;
};

void TargetFile::NativeDeleter::operator()(Native* native) const { delete native; }

TargetFile::TargetFile() : native_(new Native) {}

TargetFile::Found TargetFile::OpenNative(bool wait) {
  Look& look = native_->look;
  // Overwrites the old Look without closing its descriptors; Open has called Close before.
  look = LookAt(Calls(), path_, wait);
  native_->place = PlaceOf(look.located);
  switch (look.found) {
    case Found::kClosed:
    case Found::kRefused: errno = look.error; break;
    case Found::kAbsent: through_link_ = look.located.through_link; break;
    case Found::kExisting:
      TakeFacts(look.facts.identity, look.facts.kind == NodeFacts::Kind::kRegular, look.facts.links,
                look.owned, look.facts.size);
      break;
  }
  return look.found;
}

bool TargetFile::LeadsThereStillNative() {
  Look& look = native_->look;
  if (!StillLeadsThere(Calls(), path_, &look)) return false;
  TakeFacts(look.facts.identity, look.facts.kind == NodeFacts::Kind::kRegular, look.facts.links,
            look.owned, look.facts.size);
  return true;
}

const Place& TargetFile::place() const { return native_->place; }

OldFacts TargetFile::OldFactsNative() const {
  const Look& look = native_->look;
  return {look.fd, look.facts.group, look.facts.mode};
}

int TargetFile::OwnDescriptorNative() const {
  return DescriptorHolding(Calls(), native_->look.located.descriptor, identity_);
}

File TargetFile::OpenCopyNative(int descriptor) {
  // The copy shares position and status flags with the original, but closing its stream leaves the
  // original open.
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy == -1) return File();
  std::FILE* stream = fdopen(copy, "wb");
  if (stream == nullptr) {
    close(copy);
    return File();
  }
  return File(stream);
}

// The link's place is where the file is made: without it there is nothing
// to make it through.
TargetFile::Made TargetFile::MakeThroughLinkNative() {
  Look& look = native_->look;
  if (look.located.directory == -1) return Made::kMisused;
  // Lives until the method returns, so making the file and publishing its removal both fall inside
  // it.
  const EndingSignalsHeld held;
  Look made = MakeThrough(Calls(), path_, look.located);
  if (made.found != Found::kExisting) {
    errno = made.error;
    return Made::kRefused;
  }
  // The new Look takes over the old place, directory descriptor included, so CloseNative still
  // finds that descriptor to close.
  made.located = look.located;
  look = made;
  TakeFacts(look.facts.identity, true, look.facts.links, look.owned, look.facts.size);
  // A file that MadeByThisRun does not take for the run's own still gives kMade, but made_ is
  // false and no removal is published.
  made_ = MadeByThisRun(look.facts);
  if (made_) {
    // identity_ was set by TakeFacts above, and the leaf is taken from look, which outlives the
    // local made.
    PublishRemoval(RemovalSlot::kMadeThroughLink, look.located.directory, look.located.leaf.c_str(),
                   &identity_);
  }
  return Made::kMade;
}

void TargetFile::KeepMadeNative() { PublishRemoval(RemovalSlot::kMadeThroughLink, -1, nullptr); }

void TargetFile::RemoveMadeNative() { RemoveIfEmpty(Calls(), native_->look.located, identity_); }

std::optional<TargetFile::Start> TargetFile::ReadStartNative(std::uint64_t limit) const {
  return StartOf(Calls(), path_, native_->look.located, identity_, limit);
}

std::optional<File> TargetFile::TakeForWritingNative() {
  Look& look = native_->look;
  // The file was given away before: the answer is nothing, unlike the null stream for a failed
  // fdopen, after which look.fd is still held for CloseNative.
  if (look.fd == -1) return std::nullopt;
  std::FILE* stream = fdopen(look.fd, "wb");
  if (stream == nullptr) return File();
  // The stream owns the descriptor now; left here, CloseNative would close it a second time.
  look.fd = -1;
  return File(stream);
}

void TargetFile::CloseNative() {
  Look& look = native_->look;
  // Both numbers must be forgotten once closed, which the fresh Native below sees to, since the
  // system hands them out again to later opens.
  if (look.fd != -1) close(look.fd);
  if (look.located.directory != -1) close(look.located.directory);
  *native_ = Native();
}

}  // namespace tevra
