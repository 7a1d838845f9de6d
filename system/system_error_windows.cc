/*
 * Puts Windows error codes in portable terms: reads the thread's last error, sorts codes into
 * kinds, picks a code for a kind and fetches the system's text. Codes are DWORD in the system's
 * calls but int in SystemError, so the functions cast at the crossing. Some kinds share one code
 * here, so ErrorOfKind followed by KindOf can give a neighbouring kind instead of the one put in.
 */
#include "system/system_error.h"

#include <windows.h>

#include <string>

#include "system/fault_injection_windows.h"

namespace tevra {
namespace {

// The system's message for code in language, or an empty text.
std::string Message(DWORD code, WORD language) {
  char* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
  // argument, hence the cast of a char** to char*. IGNORE_INSERTS leaves placeholders such as %1
  // as they are, since no arguments are passed to fill them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, language, reinterpret_cast<char*>(&buffer), 0, nullptr);
  // A length of 0 means failure, for instance no text in that language; the empty result is what
  // makes MessageInEnglishFirst ask for the other one.
  std::string text = length == 0 || buffer == nullptr ? std::string() : std::string(buffer, length);
  // The buffer came from the system's local heap, so LocalFree releases it, once the text is
  // copied.
  if (buffer != nullptr) LocalFree(buffer);
  return text;
}

}  // namespace

std::string SystemMessage(SystemError error) {
  const auto code = static_cast<DWORD>(error.code);
  return MessageInEnglishFirst([code](MessageLanguage language) {
    return Message(code, language == MessageLanguage::kEnglish
                             ? MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)
                             : MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT));
  });
}

ErrorKind KindOf(SystemError error) {
  switch (static_cast<DWORD>(error.code)) {
    case ERROR_SUCCESS: return ErrorKind::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorKind::kMissing;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return ErrorKind::kExists;
    case ERROR_ACCESS_DENIED: return ErrorKind::kDenied;
    case ERROR_WRITE_PROTECT: return ErrorKind::kReadOnly;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ErrorKind::kNotSupported;
    case ERROR_INVALID_PARAMETER: return ErrorKind::kInvalid;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::kNoSpace;
    case ERROR_NOT_SAME_DEVICE: return ErrorKind::kCrossDevice;
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_BUSY: return ErrorKind::kBusy;
    case ERROR_LOCK_VIOLATION: return ErrorKind::kLocked;
    case ERROR_SHARING_VIOLATION: return ErrorKind::kInUse;
    case ERROR_OPERATION_ABORTED: return ErrorKind::kInterrupted;
    case ERROR_INVALID_HANDLE: return ErrorKind::kBadDescriptor;
    case ERROR_IO_DEVICE: return ErrorKind::kInputOutput;
    case ERROR_FILE_TOO_LARGE: return ErrorKind::kTooLarge;
    case ERROR_INSUFFICIENT_BUFFER: return ErrorKind::kOutOfRange;
    case ERROR_PIPE_NOT_CONNECTED: return ErrorKind::kNoReader;
    case ERROR_CANT_RESOLVE_FILENAME: return ErrorKind::kTooManyLinks;
    case ERROR_FILENAME_EXCED_RANGE: return ErrorKind::kNameTooLong;
    default: return ErrorKind::kOther;
  }
}

SystemError ErrorOfKind(ErrorKind kind) {
  // Stays for kOther. KindOf has no case for it, so it reads back as kOther.
  DWORD code = ERROR_GEN_FAILURE;
  switch (kind) {
    case ErrorKind::kNone: code = ERROR_SUCCESS; break;
    case ErrorKind::kMissing: code = ERROR_FILE_NOT_FOUND; break;
    case ErrorKind::kExists: code = ERROR_FILE_EXISTS; break;
    // All three become ERROR_ACCESS_DENIED, so kIsDirectory, for example, reads back as kDenied.
    case ErrorKind::kDenied:
    case ErrorKind::kNotPermitted:
    case ErrorKind::kIsDirectory: code = ERROR_ACCESS_DENIED; break;
    case ErrorKind::kReadOnly: code = ERROR_WRITE_PROTECT; break;
    // kNoLocks has no code of its own here and reads back as kNotSupported.
    case ErrorKind::kNotSupported:
    case ErrorKind::kNoLocks: code = ERROR_NOT_SUPPORTED; break;
    case ErrorKind::kInvalid: code = ERROR_INVALID_PARAMETER; break;
    case ErrorKind::kNoSpace: code = ERROR_DISK_FULL; break;
    case ErrorKind::kCrossDevice: code = ERROR_NOT_SAME_DEVICE; break;
    case ErrorKind::kBusy: code = ERROR_BUSY; break;
    case ErrorKind::kLocked: code = ERROR_LOCK_VIOLATION; break;
    case ErrorKind::kInUse: code = ERROR_SHARING_VIOLATION; break;
    case ErrorKind::kInterrupted: code = ERROR_OPERATION_ABORTED; break;
    case ErrorKind::kBadDescriptor: code = ERROR_INVALID_HANDLE; break;
    case ErrorKind::kInputOutput: code = ERROR_IO_DEVICE; break;
    case ErrorKind::kTooLarge: code = ERROR_FILE_TOO_LARGE; break;
    case ErrorKind::kOutOfRange: code = ERROR_INSUFFICIENT_BUFFER; break;
    case ErrorKind::kNoReader: code = ERROR_PIPE_NOT_CONNECTED; break;
    case ErrorKind::kTooManyLinks: code = ERROR_CANT_RESOLVE_FILENAME; break;
    case ErrorKind::kNameTooLong: code = ERROR_FILENAME_EXCED_RANGE; break;
    case ErrorKind::kOther: break;
  }
  return SystemError{static_cast<int>(code)};
}

// Ask before any other system call, which may replace the thread's last error.
SystemError LastSystemError() { return SystemError{static_cast<int>(GetLastError())}; }

SystemError ErrorOf(SystemFailure failure) {
  return SystemError{static_cast<int>(ErrorCode(failure))};
}

}  // namespace tevra
