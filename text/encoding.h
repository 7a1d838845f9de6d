#ifndef TEVRA_TEXT_ENCODING_H_
#define TEVRA_TEXT_ENCODING_H_

#include <string>
#include <string_view>

namespace tevra {

/// True when bytes are well-formed UTF-8 (no overlong form, no surrogate,
/// nothing beyond U+10FFFF); ASCII and the empty text are.
bool IsUtf8(std::string_view bytes);

/// True when bytes are UTF-8 but for their last character, which a cut at
/// the end left short of its bytes (as the cut of a long line does).
bool IsUtf8CutShort(std::string_view bytes);

/// Returns bytes in code page 437 as UTF-8: bytes below 128 stay as they
/// are, each other byte becomes its character (byte 248 the degree sign).
std::string Utf8FromCodePage437(std::string_view bytes);

/// True when start, a file's first bytes, looks like UTF-16 text (what
/// PowerShell's ">" and Notepad's "Unicode" write): a UTF-16 byte-order
/// mark, or a zero byte beside each of the first two characters.
bool LooksLikeUtf16(std::string_view start);

/// Returns UTF-8 as UTF-16, as a wide-text console takes it; each byte of
/// what is not well-formed becomes the replacement character U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);

}  // namespace tevra

#endif  // TEVRA_TEXT_ENCODING_H_
