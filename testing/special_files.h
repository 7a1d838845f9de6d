#ifndef TEVRA_TESTING_SPECIAL_FILES_H_
#define TEVRA_TESTING_SPECIAL_FILES_H_

#include <string>

namespace tevra {

/// Makes a FIFO (a named pipe) at path; false where the system has none.
bool MakeFifo(const std::string& path);

/// The device that reads as endless zero bytes, or an empty text where the
/// system has none.
std::string EndlessDevice();

/// True when the tests run as the system's administrator, whom permissions
/// do not stop.
bool RunningAsAdministrator();

}  // namespace tevra

#endif  // TEVRA_TESTING_SPECIAL_FILES_H_
