/*
 * Fuzz targets get their scratch files, input splitting and failure reports here. A failed check
 * prints its place and aborts, which the fuzzer records as a crash.
 */
#include "text/fuzz_support.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "text/line_reader.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tevra {

void FuzzFailure(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, condition);
  std::abort();
}

const std::string& FuzzDirectory() {
  // Set up once, on the first call; later calls return the same path.
  static const std::string directory = [] {
    std::error_code error;
    std::filesystem::path base = std::filesystem::exists("/dev/shm", error)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
#if defined(_WIN32)
    const std::string id = "fuzz";
#else
    // Fuzzers running side by side each get their own directory.
    const std::string id = std::to_string(getpid());
#endif
    std::filesystem::path path = base / ("tevra-fuzz-" + id);
    std::filesystem::create_directories(path, error);
    return path.string();
  }();
  return directory;
}

void PutFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  // Buffered bytes may reach the file only now, so a full disk can first show here.
  FUZZ_CHECK(std::fclose(file) == 0);
}

std::string GetFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // Tells a file that can't be opened from an empty one, which gives an empty text.
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
  }
  std::fclose(file);
  return bytes;
}

std::int32_t CountSeparatorLines(std::string_view text) {
  LineReader reader;
  OpenLineReaderOnText(text, &reader);
  std::string line;
  std::int32_t count = 0;
  while (!AtEnd(&reader)) {
    ReadLine(&reader, &line);
    if (!line.empty() && line[0] == '@') ++count;
  }
  return count;
}

std::string_view FuzzPart(std::string_view input, std::size_t index) {
  // The length is given because the separator holds a zero byte, which would otherwise end it.
  constexpr std::string_view kSeparator("\xFF\x00", 2);
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t at = input.find(kSeparator);
    // Fewer parts than asked for: "a", FF 00, "b" has "b" at index 1 and nothing at index 2.
    if (at == std::string_view::npos) return {};
    input.remove_prefix(at + kSeparator.size());
  }
  // The last part has no separator after it, so find gives npos and substr takes all that is left.
  return input.substr(0, input.find(kSeparator));
}

}  // namespace tevra
