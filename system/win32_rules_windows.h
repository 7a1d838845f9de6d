/*
 * Checks at compile time that the constants of the rules equal those of the Windows headers, so a
 * differing number stops the build, and passes raw DWORD error codes to KindOf.
 */
#ifndef TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_
#define TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_

#include <windows.h>

#include "system/win32_rules.h"

namespace tevra::win32 {

// The rules' numbers are the system's own.
static_assert(kInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kHandleEof == ERROR_HANDLE_EOF);
static_assert(kUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kUnableToMoveReplacement2 == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
// File attributes are bits that combine in one mask, unlike the error codes above.
static_assert(kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
// Wait results are numbered apart from error codes: WAIT_OBJECT_0 is 0, as ERROR_SUCCESS is.
static_assert(kWaitObject == WAIT_OBJECT_0);
static_assert(kWaitAbandoned == WAIT_ABANDONED);

/// The kind of the Win32 code, for the rules.
inline ErrorKind Kind(DWORD code) { return KindOf(SystemError{static_cast<int>(code)}); }

}  // namespace tevra::win32

#endif  // TEVRA_SYSTEM_WIN32_RULES_WINDOWS_H_
