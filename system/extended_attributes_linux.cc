/*
 * Carries out the attribute steps with the descriptor-based Linux xattr calls and runs the shared
 * copy through them. Listing and reading go straight to the system, while setting and removing
 * both pass through the kSetAttribute seam, so an injected failure meets whichever comes first.
 */
#include "system/extended_attributes.h"

#include <sys/xattr.h>

#include "system/fault_injection_posix.h"

namespace tevra {
namespace {

class LinuxAttributeSteps final : public AttributeSteps {
 public:
  Got List(int fd, char* buffer, std::size_t size) override {
    return GotAs(flistxattr(fd, buffer, size));
  }
  Got Get(int fd, const char* name, char* buffer, std::size_t size) override {
    return GotAs(fgetxattr(fd, name, buffer, size));
  }
  // Flags of 0 let fsetxattr create the attribute or replace its value.
  ErrorKind Set(int fd, const char* name, const char* value, std::size_t size) override {
    return Said(
        Checked(SystemCall::kSetAttribute, [&] { return fsetxattr(fd, name, value, size, 0); }));
  }
  ErrorKind Remove(int fd, const char* name) override {
    return Said(Checked(SystemCall::kSetAttribute, [&] { return fremovexattr(fd, name); }));
  }

 private:
  static Got GotAs(ssize_t got) {
    // Tested before the cast, which would turn -1 into a huge size.
    if (got < 0) return {0, KindOf(LastSystemError())};
    return {static_cast<std::size_t>(got), ErrorKind::kNone};
  }
  static ErrorKind Said(int result) {
    return result == 0 ? ErrorKind::kNone : KindOf(LastSystemError());
  }
};

}  // namespace

bool CopyExtendedAttributes(int from, int to) {
  LinuxAttributeSteps steps;
  return CopyExtendedAttributes(steps, from, to);
}

}  // namespace tevra
