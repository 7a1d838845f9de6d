#include "testing/special_files.h"

namespace tevra {

bool MakeFifo(const std::string&) { return false; }

std::string EndlessDevice() { return ""; }

// Windows permissions are not what the tests change.
bool RunningAsAdministrator() { return false; }

}  // namespace tevra
