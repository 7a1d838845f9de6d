#ifndef TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
#define TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_

namespace tevra {

/// Makes the extended attributes of the open file to those of the open file
/// from, as they are now (POSIX ACLs included, which are kept as such
/// attributes): each of from's is given to it, unless it has it with that
/// value, and each it has that from lacks is taken away (an ACL inherited
/// from its directory, one an earlier file gave it), but for security
/// labels, which only the system sets. Returns false when one can't be
/// given or taken, or the attributes can't be listed; true for files with
/// none, or on a file system that keeps none.
bool CopyExtendedAttributes(int from, int to);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
