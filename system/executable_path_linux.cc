#include "system/executable_path.h"

#include <filesystem>
#include <system_error>

namespace tevra {

const char* const kDirectorySeparators = "/";

std::string ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace tevra
