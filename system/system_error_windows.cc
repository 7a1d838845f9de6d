#include "system/system_error.h"

#include <windows.h>

#include <string>

#include "system/fault_injection_windows.h"

namespace tevra {
namespace {

// The system's message for code in language, or an empty text.
std::string Message(DWORD code, WORD language) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length == 0 || buffer == nullptr ? std::string() : std::string(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

}  // namespace

// English where the system has it (a system in another language may lack
// its texts), else the system's own language.
std::string SystemErrorText(SystemError error) {
  const auto code = static_cast<DWORD>(error.code);
  std::string text = Message(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = Message(code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(error.code) : text;
}

SystemError LastSystemError() { return SystemError{static_cast<int>(GetLastError())}; }

SystemError ErrorOf(SystemFailure failure) {
  return SystemError{static_cast<int>(ErrorCode(failure))};
}

}  // namespace tevra
