#include "system/file.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace tevra {

bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = other.file_;
    other.file_ = nullptr;
  }
  return *this;
}

bool File::Close() {
  if (file_ == nullptr) return true;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

OpenStatus OpenForReading(const std::string& path, File* file, std::uint64_t* size) {
  file->Close();
  if (size != nullptr) *size = std::numeric_limits<std::uint64_t>::max();
  if (!IsUsablePath(path)) return OpenStatus::kMissing;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) return OpenStatus::kMissing;
  if (error || std::filesystem::is_directory(status)) return OpenStatus::kUnreadable;
  *file = File(std::fopen(path.c_str(), "rb"));
  if (file->get() == nullptr) return OpenStatus::kUnreadable;
  std::setvbuf(file->get(), nullptr, _IONBF, 0);
  if (size != nullptr && std::filesystem::is_regular_file(status)) {
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (!error) *size = bytes;
  }
  return OpenStatus::kOpened;
}

bool IsDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace tevra
