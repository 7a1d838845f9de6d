#ifndef TEVRA_TESTING_SPECIAL_FILES_H_
#define TEVRA_TESTING_SPECIAL_FILES_H_

#include <cstdio>
#include <string>

namespace tevra {

/// Makes a FIFO (a named pipe) at path; false where the system has none.
bool MakeFifo(const std::string& path);

/// The device that reads as endless zero bytes, or an empty text where the
/// system has none.
std::string EndlessDevice();

/// Closes the descriptor under an open stream, so that the stream's next
/// flush fails as on a disk that filled up.
void CloseUnderneath(std::FILE* file);

/// Gives the file at path the extended attribute name with value; false
/// where the system or its file system keeps no such attributes.
bool SetAttribute(const std::string& path, const std::string& name, const std::string& value);

/// Makes the file at path immutable, or not: not even root may then write
/// it. False where the system, its file system or this user can't.
bool SetImmutable(const std::string& path, bool immutable);

/// The value of the file's extended attribute name, or "<none>".
std::string GetAttribute(const std::string& path, const std::string& name);

}  // namespace tevra

#endif  // TEVRA_TESTING_SPECIAL_FILES_H_
