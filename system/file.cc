/*
 * Vets names before the system sees them and hands a stream from one File to another so that it is
 * closed once.
 */
#include "system/file.h"

#include <algorithm>

namespace tevra {

bool IsUsablePath(const std::string& path) {
  // Without the cast, a signed char of 0xE9 would be -23 and count as a control character.
  return !path.empty() && std::none_of(path.begin(), path.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool IsUsableNativePath(const NativePath& path) {
  return !path.empty() && path.find(NativeChar{0}) == NativePath::npos;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  FileFacts facts;
  if (!FactsOfPath(path, &facts)) return std::nullopt;
  return facts.identity;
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
  // fclose ends the stream even when it fails, so a second close must not see it.
  file_ = nullptr;
  return closed;
}

}  // namespace tevra
