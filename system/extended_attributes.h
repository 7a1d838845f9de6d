#ifndef TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
#define TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_

#include <cstddef>

#include "system/system_error.h"

namespace tevra {

/// The calls extended attributes are copied with, one each, reporting what
/// the system said (Linux: flistxattr, fgetxattr, fsetxattr, fremovexattr).
/// A test gives a fake.
class AttributeSteps {
 public:
  /// How many bytes a call gave (or, asked with no buffer, would give),
  /// and what it met when it failed.
  struct Got {
    std::size_t bytes = 0;
    ErrorKind failure = ErrorKind::kNone;
  };

  AttributeSteps() = default;
  AttributeSteps(const AttributeSteps&) = delete;
  AttributeSteps& operator=(const AttributeSteps&) = delete;
  virtual ~AttributeSteps() = default;

  /// The names of fd's attributes, each ending with a NUL byte.
  virtual Got List(int fd, char* buffer, std::size_t size) = 0;
  /// The value of fd's attribute name.
  virtual Got Get(int fd, const char* name, char* buffer, std::size_t size) = 0;
  virtual ErrorKind Set(int fd, const char* name, const char* value, std::size_t size) = 0;
  virtual ErrorKind Remove(int fd, const char* name) = 0;
};

/// Makes the extended attributes of the open file to those of the open file
/// from, as they are now (POSIX ACLs included, which are kept as such
/// attributes): each of from's is given to it, unless it has it with that
/// value, and each it has that from lacks is taken away (an ACL inherited
/// from its directory, one an earlier file gave it), but for security
/// labels, which only the system sets. Returns false when one can't be
/// given or taken, or the attributes can't be listed; true for files with
/// none, or on a file system that keeps none.
bool CopyExtendedAttributes(int from, int to);

/// CopyExtendedAttributes through steps.
bool CopyExtendedAttributes(AttributeSteps& steps, int from, int to);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
