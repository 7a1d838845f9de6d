#ifndef TEVRA_TESTING_FUZZ_SUPPORT_H_
#define TEVRA_TESTING_FUZZ_SUPPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tevra {

/// Stops the fuzzer with a message when an invariant does not hold.
#define FUZZ_CHECK(condition)                                               \
  do {                                                                      \
    if (!(condition)) ::tevra::FuzzFailure(#condition, __FILE__, __LINE__); \
  } while (false)

/// Reports a failed invariant and aborts, so the fuzzer keeps the input.
[[noreturn]] void FuzzFailure(const char* condition, const char* file, int line);

/// A directory of this process's own for the files a fuzz target writes, in
/// memory (/dev/shm) where the system has it; made once, with no trailing
/// separator.
const std::string& FuzzDirectory();

/// Splits fuzz input into parts at each occurrence of the byte 0xFF 0x00
/// pair, so one input can hold several files; the parts past the input are
/// empty.
std::string_view FuzzPart(std::string_view input, std::size_t index);

}  // namespace tevra

#endif  // TEVRA_TESTING_FUZZ_SUPPORT_H_
