#include "system/executable_path.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "system/native_identity_posix.h"

namespace tevra {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

// Reads the link at path, however long its text.
bool ReadLink(int directory, const char* path, std::string* target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlinkat(directory, path, buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      *target = buffer.substr(0, static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The name the program was started by, as the kernel keeps it: the name
// the program was run by, which the kernel resolved to this very program.
const char* StartName() {
  // The auxiliary vector holds the name's address as a number.
  return reinterpret_cast<const char*>(  // NOLINT(performance-no-int-to-ptr)
      getauxval(AT_EXECFN));
}

// A directory named through its open descriptor, which stays open for the
// run since the name depends on it: what is found through it is what the
// directory holds then, wherever it has moved meanwhile.
std::string NameOfOpenDirectory(int directory) {
  return "/proc/self/fd/" + std::to_string(directory) + "/";
}

// The kernel can't spell a path of more than a page, which a deeply nested
// directory has. The name the program was started by is short enough for
// the kernel to have taken it: its directory is opened, links at its end
// followed, and the file found there checked against the running one. The
// directory is then named through its open descriptor.
NativePath DirectoryOfStartName() {
  struct stat self {};
  const char* name = StartName();
  if (name == nullptr || stat(kSelf, &self) != 0) return {};
  int directory = AT_FDCWD;
  std::string path = name;
  for (int links = 0; links < 40; ++links) {
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash != std::string::npos) {
      const int opened = openat(directory, slash == 0 ? "/" : path.substr(0, slash).c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (directory != AT_FDCWD) close(directory);
      if (opened == -1) return {};
      directory = opened;
    }
    struct stat found {};
    if (fstatat(directory, leaf.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISLNK(found.st_mode)) {
      if (!ReadLink(directory, leaf.c_str(), &path)) break;
      continue;
    }
    if (found.st_dev != self.st_dev || found.st_ino != self.st_ino) break;
    return NameOfOpenDirectory(directory);
  }
  if (directory != AT_FDCWD) close(directory);
  return {};
}

// Without /proc (a chroot, a small container) the name the program was
// started by, resolved to the real file, tells where the program is.
std::string RealStartName() {
  const char* name = StartName();
  if (name == nullptr) return {};
  char* real = realpath(name, nullptr);
  if (real == nullptr) return {};
  std::string path = real;
  std::free(real);
  return path;
}

// True when the companion's name was put beside the link by its owner: a
// name of its own, or one in a directory that no group or other user may
// write. A hard link's owner is the file's, not the name's: in a directory
// others may write, another user could have linked there a file of mine
// that they may write.
bool NamedByItsOwner(int directory, const struct stat& companion) {
  struct stat place {};
  return companion.st_nlink == 1 ||
         (fstat(directory, &place) == 0 && (place.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

}  // namespace

NativePath ExecutableDirectory() {
  std::string path;
  if (ReadLink(AT_FDCWD, kSelf, &path)) return path.substr(0, path.rfind('/') + 1);
  if (errno == ENAMETOOLONG) return DirectoryOfStartName();
  path = RealStartName();
  return path.substr(0, path.rfind('/') + 1);
}

const bool kFindsStartLinks = true;

// The kernel's rules decide each step: the directory is opened and the link
// followed as the user may, and the link must lead to this very program, so
// that no name handed to the program can point it elsewhere. The companion
// (the name itself, which may be a link of its own to anywhere) must have
// the link's owner: in a directory others may write (a sticky /tmp, a
// group's directory) another user could put one beside a link of mine and
// so choose which of my files the run writes. Whoever could swap the
// companion after this look could swap the link as well.
StartLink StartLinkDirectoryWith(std::string_view companion) {
  const char* name = StartName();
  struct stat link {};
  // Most runs are started by the program's own name: one look tells.
  if (name == nullptr || lstat(name, &link) != 0 || !S_ISLNK(link.st_mode)) return {};
  struct stat self {};
  // Without /proc (a chroot, a small container) the file the name leads to
  // is the one the kernel started, and the directory is named by its path.
  const bool proc = stat(kSelf, &self) == 0;
  if (!proc && stat(name, &self) != 0) return {};
  const std::string path = name;
  const std::size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const int directory = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory == -1) return {};
  struct stat target {};
  struct stat beside {};
  StartLink found;
  if (fstatat(directory, leaf.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode) &&
      fstatat(directory, leaf.c_str(), &target, 0) == 0 && target.st_dev == self.st_dev &&
      target.st_ino == self.st_ino &&
      fstatat(directory, std::string(companion).c_str(), &beside, AT_SYMLINK_NOFOLLOW) == 0) {
    found.companion = parent + std::string(companion);
    if (beside.st_uid != link.st_uid) {
      found.refused = StartLink::Refused::kOwner;
    } else if (!NamedByItsOwner(directory, beside)) {
      found.refused = StartLink::Refused::kNames;
    } else if (proc) {
      found.directory = NameOfOpenDirectory(directory);
      return found;
    } else {
      found.directory = parent;
    }
  }
  close(directory);
  return found;
}

std::optional<FileIdentity> ExecutableIdentity() {
  struct stat self {};
  if (stat(kSelf, &self) == 0) return IdentityOfStat(self);
  const std::string path = RealStartName();
  if (path.empty() || stat(path.c_str(), &self) != 0) return std::nullopt;
  return IdentityOfStat(self);
}

}  // namespace tevra
