/*
 * Gives tests scratch directories and whole-file reads and writes through C stdio. Each directory
 * made goes into one process-wide list, whose destructor deletes them at normal exit; an abort
 * skips that cleanup. A failed write ends the program, while a failed read comes back as a value
 * that a test can compare.
 */
#include "testing/files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace tevra {

namespace {

// Removes the directories the tests made when the test program ends.
struct MadeDirectories {
  MadeDirectories() = default;
  MadeDirectories(const MadeDirectories&) = delete;
  MadeDirectories& operator=(const MadeDirectories&) = delete;
  // Owner permissions are added back first, since without them remove_all could not list or empty
  // the directory. Errors go into a local code, so one stubborn path neither throws from the
  // destructor nor keeps the later ones from being removed.
  ~MadeDirectories() {
    for (const std::filesystem::path& path : paths) {
      std::error_code error;
      std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
      std::filesystem::remove_all(path, error);
    }
  }
  std::vector<std::filesystem::path> paths;
};

MadeDirectories& Made() {
  static MadeDirectories made;
  return made;
}

}  // namespace

std::string MakeTempDirectory() {
  static std::atomic<unsigned> counter{0};
  std::mt19937_64 generator(static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  for (;;) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("tevra-test-" + std::to_string(generator()) + "-" + std::to_string(counter++));
    std::error_code error;
    // True only when this call made the directory; a name already taken gives false, and the loop
    // draws another.
    if (std::filesystem::create_directory(path, error)) {
      Made().paths.push_back(path);
      return path.string();
    }
  }
}

namespace {

void PutFileBytes(const std::string& path, std::string_view bytes, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  // The close counts too: stdio may hold bytes back until then, so a full disk can show up only
  // there.
  const bool written = file != nullptr &&
                       std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                       std::fclose(file) == 0;
  if (!written) {
    std::fprintf(stderr, "can't write the test file %s\n", path.c_str());
    std::abort();
  }
}

}  // namespace

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  PutFileBytes(path, bytes, "wb");
}

void AppendFileBytes(const std::string& path, std::string_view bytes) {
  PutFileBytes(path, bytes, "ab");
}

std::string ReadFileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  // A file of 5000 bytes arrives as 4096, then 904, then 0. That 0 can mean the end or an error,
  // so ferror is asked before closing.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.append(buffer, got);
  }
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read ? bytes : "<missing>";
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // On an error the iterator starts out equal to the end, so the loop body never runs.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace tevra
