#include "system/system_error.h"

#include <cerrno>
#include <cstring>

#include "system/fault_injection_posix.h"

namespace tevra {

// The program never sets a locale, so the texts are the C locale's, in
// English.
std::string SystemErrorText(SystemError error) {
  const char* text = std::strerror(error.code);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(error.code);
  return text;
}

SystemError LastSystemError() { return SystemError{errno}; }

SystemError ErrorOf(SystemFailure failure) { return SystemError{ErrorNumber(failure)}; }

}  // namespace tevra
