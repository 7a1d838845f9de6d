#include "testing/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace tevra {

void FuzzFailure(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::abort();
}

namespace {

// The directory FuzzDirectory made, removed when the fuzzer ends, so that a
// run leaves nothing in /dev/shm (a crash keeps it, with its input). Never
// destroyed, so that it outlives whatever runs at exit.
const std::string* made_directory = nullptr;

void RemoveFuzzDirectory() {
  std::error_code error;
  if (made_directory != nullptr) std::filesystem::remove_all(*made_directory, error);
}

}  // namespace

const std::string& FuzzDirectory() {
  static const std::string* const directory = [] {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::exists("/dev/shm", error)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    // Fuzz processes that run side by side each need a directory of their own.
    for (;;) {
      const std::filesystem::path path =
          base / ("tevra-fuzz-" + std::to_string(std::random_device()()));
      if (std::filesystem::create_directory(path, error)) {
        made_directory = new std::string(path.string());
        std::atexit(RemoveFuzzDirectory);
        return made_directory;
      }
      if (error) FuzzFailure("a fuzz directory can be made", __FILE__, __LINE__);
    }
  }();
  return *directory;
}

std::string_view FuzzPart(std::string_view input, std::size_t index) {
  // The length is given because the literal holds a zero byte, where a plain conversion would
  // stop.
  constexpr std::string_view kSeparator("\xFF\x00", 2);
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) return {};
    input.remove_prefix(at + kSeparator.size());
  }
  // With no further separator, find gives npos and substr takes the rest: "a\xFF\x00b" has "a" at
  // 0 and "b" at 1.
  return input.substr(0, input.find(kSeparator));
}

}  // namespace tevra
