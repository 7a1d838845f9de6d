#include "system/target_look.h"

#include <algorithm>
#include <utility>

#include "system/ending_signals.h"
#include "system/file.h"
#include "system/system_error.h"

namespace tevra {
namespace {

constexpr std::uint32_t kSticky = 01000;
constexpr std::uint32_t kOthersWrite = 0002;

// The kind of the system's code error.
ErrorKind KindOfCode(int error) { return KindOf(SystemError{error}); }

// The system's code for a failure of kind found here.
int CodeOf(ErrorKind kind) { return ErrorOfKind(kind).code; }

// The directory part of name in at, opened for reading where it may be
// read (a flush of its names needs that), else as a path only.
Opened OpenDirectoryPart(NameCalls& calls, int at, const std::string& name) {
  const std::string part = DirectoryPart(name);
  const Opened opened = calls.OpenDirectory(at, part, false);
  if (opened.fd != -1 || KindOfCode(opened.error) != ErrorKind::kDenied) return opened;
  return calls.OpenDirectory(at, part, true);
}

// The number leaf names in directory when that is a directory of descriptor
// links; -1 otherwise.
int DescriptorNamed(NameCalls& calls, int directory, const std::string& leaf) {
  if (leaf.empty() || leaf.size() > 9 ||
      leaf.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  if (calls.FileSystemOf(directory) != kProcessFiles) return -1;
  return std::stoi(leaf);
}

// The place is directory and leaf, and what the directory says of itself.
void TakePlace(NameCalls& calls, int directory, std::string leaf, Located* place) {
  place->directory = directory;
  place->leaf = std::move(leaf);
  const DirectoryFacts facts = calls.FactsOfDirectory(directory);
  if (facts.error != 0) return;
  place->identity = facts.identity;
  place->names_fixed = facts.append_only || facts.immutable;
}

// Reads the link leaf in directory again through a descriptor of its own,
// so that the link whose owner is checked is the one followed; its text,
// or the error that stops the walk there.
LinkText ReadToFollow(NameCalls& calls, int directory, const std::string& leaf) {
  const Opened link = calls.OpenLink(directory, leaf);
  LinkText again;
  again.error = link.error;
  if (link.fd == -1) return again;
  again = calls.ReadLink(link.fd, "");
  if (again.error == 0 && !again.whole) again.error = CodeOf(ErrorKind::kNameTooLong);
  if (again.error == 0 && !MayFollow(calls, directory, link.fd))
    again.error = CodeOf(ErrorKind::kDenied);
  calls.Close(link.fd);
  return again;
}

// Look with what was opened closed, refused for error.
Look Refused(NameCalls& calls, const Look& look, int error) {
  if (look.fd != -1) calls.Close(look.fd);
  if (look.located.directory != -1) calls.Close(look.located.directory);
  Look refused;
  refused.error = error;
  return refused;
}

// One read, made again where a signal cut it off before it read anything.
ReadDone ReadOnce(NameCalls& calls, int fd, char* bytes, std::size_t size, std::uint64_t offset) {
  ReadDone done;
  do {
    done = calls.ReadAt(fd, bytes, size, offset);
  } while (done.count < 0 && KindOfCode(done.error) == ErrorKind::kInterrupted);
  return done;
}

std::optional<TargetFile::Start> StartThrough(NameCalls& calls, int fd,
                                              const FileIdentity& identity, std::uint64_t limit) {
  const NodeFacts facts = calls.FactsOf(fd);
  if (facts.error != 0) return std::nullopt;
  return StartOfFile(facts.identity, facts.size, identity, limit,
                     [&](char* bytes, std::size_t size, std::uint64_t offset) {
                       return ReadOnce(calls, fd, bytes, size, offset).count;
                     });
}

}  // namespace

std::optional<TargetFile::Start> StartOfFile(
    const FileIdentity& now, std::uint64_t size, const FileIdentity& opened, std::uint64_t limit,
    const std::function<std::int64_t(char* bytes, std::size_t size, std::uint64_t offset)>&
        read_at) {
  if (now != opened) return std::nullopt;
  TargetFile::Start start;
  start.size = size;
  start.bytes.resize(static_cast<std::size_t>(std::min(limit, start.size)));
  for (std::size_t done = 0; done < start.bytes.size();) {
    const std::int64_t got = read_at(start.bytes.data() + done, start.bytes.size() - done, done);
    if (got < 0) return std::nullopt;
    if (got == 0) {
      start.as_sized = false;
      return start;
    }
    done += static_cast<std::size_t>(got);
  }
  // A file read whole ends at its size; one that reads on (proc's, sysfs's)
  // is not what its size says.
  char more = 0;
  if (start.size <= limit) {
    const std::int64_t after = read_at(&more, 1, start.size);
    if (after < 0) return std::nullopt;
    start.as_sized = after == 0;
  }
  return start;
}

// The directories' own links are the kernel's to follow; those of the last
// part, the program follows itself, from the directory of each, so that
// this works without /proc and for a name longer than PATH_MAX as a whole.
Located Locate(NameCalls& calls, const std::string& path) {
  Located located;
  std::string name = path;
  int directory = NameCalls::kWorkingDirectory;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    const std::size_t slash = name.rfind('/');
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    Opened opened;
    if (!leaf.empty()) opened = OpenDirectoryPart(calls, directory, name);
    if (directory != NameCalls::kWorkingDirectory) calls.Close(directory);
    directory = opened.fd;
    if (directory == -1) {
      located.error = opened.error;
      return located;
    }
    const LinkText link = calls.ReadLink(directory, leaf);
    if (link.error != 0) {
      TakePlace(calls, directory, std::move(leaf), &located);
      return located;
    }
    const LinkText again = link.whole ? ReadToFollow(calls, directory, leaf) : LinkText{};
    if (!link.whole || again.error != 0) {
      located.error = link.whole ? again.error : CodeOf(ErrorKind::kNameTooLong);
      break;
    }
    const int named = DescriptorNamed(calls, directory, leaf);
    if (named != -1) located.descriptor = named;
    name = again.text;
    located.through_link = true;
  }
  if (located.error == 0) located.error = CodeOf(ErrorKind::kTooManyLinks);
  if (directory != NameCalls::kWorkingDirectory) calls.Close(directory);
  return located;
}

bool MayFollow(NameCalls& calls, int directory, int link) {
  const NodeFacts place = calls.FactsOf(directory);
  const NodeFacts info = calls.FactsOf(link);
  if (place.error != 0 || info.error != 0) return false;
  constexpr std::uint32_t kShared = kSticky | kOthersWrite;
  if (info.owner == calls.EffectiveUser() || (place.mode & kShared) != kShared ||
      info.owner == place.owner) {
    return true;
  }
  return calls.FirstByteOf(kLinkSetting) == '0';
}

// The kernel tells of a FIFO with no reader (ENXIO) where it lets this
// user open it; only after the open it checks as a maker's is the reader
// waited for.
Opened OpenToWrite(NameCalls& calls, const std::string& path, bool wait) {
  const Opened opened = calls.OpenToWrite(path, false, false);
  if (opened.fd != -1 || KindOfCode(opened.error) != ErrorKind::kNoReader || !wait) return opened;
  const Opened probe = calls.OpenToWrite(path, false, true);
  if (probe.fd != -1) {
    calls.Close(probe.fd);
  } else if (KindOfCode(probe.error) != ErrorKind::kNoReader) {
    return probe;
  }
  return calls.OpenToWrite(path, true, false);
}

int OpensAsMade(NameCalls& calls, const std::string& path, const FileIdentity& identity) {
  const Opened opened = calls.OpenToWrite(path, false, true);
  if (opened.fd == -1) return opened.error;
  const NodeFacts facts = calls.FactsOf(opened.fd);
  const bool same = facts.error == 0 && facts.identity == identity;
  if (!same && facts.error == 0 && facts.kind == NodeFacts::Kind::kRegular && facts.size == 0 &&
      facts.owner == calls.EffectiveUser()) {
    const Located located = Locate(calls, path);
    RemoveIfEmpty(calls, located, facts.identity);
    if (located.directory != -1) calls.Close(located.directory);
  }
  calls.Close(opened.fd);
  return same ? 0 : facts.error != 0 ? facts.error : CodeOf(ErrorKind::kLocked);
}

Look LookAt(NameCalls& calls, const std::string& path, bool wait) {
  Look look;
  const Opened opened = OpenToWrite(calls, path, wait);
  if (opened.fd == -1) {
    // Nothing at the name: its place is where a file is made at the end (a
    // file another run makes there meanwhile is what the end finds).
    look.error = opened.error;
    if (KindOfCode(opened.error) != ErrorKind::kMissing) return look;
    look.located = Locate(calls, path);
    if (look.located.directory == -1) {
      if (look.located.error != 0) look.error = look.located.error;
      return look;
    }
    look.found = TargetFile::Found::kAbsent;
    look.error = 0;
    return look;
  }
  look.fd = opened.fd;
  look.facts = calls.FactsOf(opened.fd);
  if (look.facts.error != 0) return Refused(calls, look, look.facts.error);
  const bool regular = look.facts.kind == NodeFacts::Kind::kRegular;
  // A regular file's writes never wait: only another kind loses O_NONBLOCK.
  if (const int error = regular ? 0 : calls.MakeBlocking(look.fd); error != 0) {
    return Refused(calls, look, error);
  }
  look.owned = look.facts.owner == calls.EffectiveUser();
  if (!look.owned && (regular || look.facts.kind == NodeFacts::Kind::kFifo)) {
    if (const int error = OpensAsMade(calls, path, look.facts.identity); error != 0) {
      return Refused(calls, look, error);
    }
  }
  look.found = TargetFile::Found::kExisting;
  if (!regular) return look;
  look.located = Locate(calls, path);
  // The name may have changed since the open: then the place found is not
  // the file's.
  Located& place = look.located;
  if (place.directory != -1) {
    const NodeFacts there = calls.FactsAt(place.directory, place.leaf);
    if (there.error != 0 || there.identity != look.facts.identity) {
      calls.Close(place.directory);
      place.directory = -1;
    }
  }
  return look;
}

Look MakeThrough(NameCalls& calls, const std::string& path, const Located& place) {
  Look look;
  const Opened opened = calls.OpenToWrite(path, false, true);
  if (opened.fd == -1) {
    look.error = opened.error;
    return look;
  }
  look.fd = opened.fd;
  look.facts = calls.FactsOf(opened.fd);
  int error = look.facts.error != 0 ? look.facts.error : calls.MakeBlocking(look.fd);
  if (error == 0) {
    const NodeFacts there = calls.FactsAt(place.directory, place.leaf);
    error = there.error;
    // Something else there, or made there: not this run's to write.
    if (error == 0 &&
        (there.identity != look.facts.identity || look.facts.kind != NodeFacts::Kind::kRegular)) {
      error = CodeOf(ErrorKind::kExists);
    }
  }
  if (error != 0) {
    calls.Close(look.fd);
    Look refused;
    refused.error = error;
    return refused;
  }
  look.found = TargetFile::Found::kExisting;
  look.owned = look.facts.owner == calls.EffectiveUser();
  return look;
}

bool MadeByThisRun(const NodeFacts& facts) { return facts.size == 0; }

// At the moment of the look at the leaf, the file has one name, the leaf in
// the directory held; the name's look just before gave that file, through
// the mount the directory held is on, so the name led to that one name of
// it: no path of directories and links need be walked again. The rest that
// decided what to do with the file (its kind, owner, group, mode, the
// directory's attributes) is read anew and must be as the first look found
// it. The descriptor held since then was opened to write the file; what
// would keep a new open from writing it now (a mount made read-only over
// the name's directory, the file made append-only or immutable) is not in
// its way, so that is looked at too.
bool StillLeadsThere(NameCalls& calls, const std::string& path, Look* held) {
  const Located& place = held->located;
  const NodeFacts& before = held->facts;
  if (held->found != TargetFile::Found::kExisting || held->fd == -1 || !held->owned ||
      place.directory == -1) {
    return false;
  }
  const NodeFacts named = calls.FactsOfName(path);
  if (named.error != 0 || named.identity != before.identity || named.mount == 0) return false;
  const NodeFacts there = calls.FactsAt(place.directory, place.leaf);
  if (there.error != 0 || there.identity != before.identity || there.links != 1 ||
      there.kind != before.kind || there.owner != before.owner || there.group != before.group ||
      there.mode != before.mode || !there.fixed_told || there.fixed) {
    return false;
  }
  const DirectoryFacts directory = calls.FactsOfDirectory(place.directory);
  if (directory.error != 0 || directory.identity != place.identity ||
      directory.mount != named.mount ||
      (directory.append_only || directory.immutable) != place.names_fixed) {
    return false;
  }
  held->facts = there;
  return true;
}

void RemoveIfEmpty(NameCalls& calls, const Located& place, const FileIdentity& identity) {
  if (place.directory == -1) return;
  const NodeFacts there = calls.FactsAt(place.directory, place.leaf);
  if (there.error == 0 && MayRemoveMade(identity, there.identity, there.size)) {
    calls.Remove(place.directory, place.leaf);
  }
}

std::optional<TargetFile::Start> StartOf(NameCalls& calls, const std::string& path,
                                         const Located& place, const FileIdentity& identity,
                                         std::uint64_t limit) {
  const Opened opened = place.directory == -1 ? calls.OpenToRead(-1, path)
                                              : calls.OpenToRead(place.directory, place.leaf);
  if (opened.fd == -1) return std::nullopt;
  std::optional<TargetFile::Start> start = StartThrough(calls, opened.fd, identity, limit);
  calls.Close(opened.fd);
  return start;
}

// Standard output and error are known by the file they are (the shell may
// have put the output file there), any other by the descriptor link the name
// went through.
int DescriptorHolding(NameCalls& calls, int descriptor, const FileIdentity& identity) {
  for (const int candidate : {descriptor, 1, 2}) {
    if (candidate == -1) continue;
    const NodeFacts facts = calls.FactsOf(candidate);
    if (facts.error == 0 && facts.identity == identity) return candidate;
  }
  return -1;
}

}  // namespace tevra
