#ifndef TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_
#define TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_

#include <windows.h>

#include "system/win32_rules.h"

namespace tevra::win32 {

// The rules' numbers are the system's own.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(kNotSameDevice == ERROR_NOT_SAME_DEVICE);
static_assert(kSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kHandleEof == ERROR_HANDLE_EOF);
static_assert(kNotSupported == ERROR_NOT_SUPPORTED);
static_assert(kFileExists == ERROR_FILE_EXISTS);
static_assert(kAlreadyExists == ERROR_ALREADY_EXISTS);
static_assert(kUnableToRemoveReplaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(kUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kWaitObject == WAIT_OBJECT_0);
static_assert(kWaitAbandoned == WAIT_ABANDONED);

}  // namespace tevra::win32

#endif  // TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_
