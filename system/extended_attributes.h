#ifndef TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
#define TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_

namespace tevra {

/// Gives the open file to every extended attribute of the open file from
/// (POSIX ACLs included, which are kept as such attributes), leaving those
/// it already has with the same value, and takes from it an access ACL that
/// it inherited from its directory's default ACL where from has none.
/// Returns false when one can't be given or taken, or the attributes can't
/// be listed; true for a file with none, or on a file system that keeps
/// none.
bool CopyExtendedAttributes(int from, int to);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_EXTENDED_ATTRIBUTES_H_
