/*
 * Checks paths, words the causes of failed opens, builds full reads out of ReadFileAt's partial
 * ones and gives a stream a single owner in File.
 */
#include "system/file.h"

#include <algorithm>

namespace tevra {

bool IsUsablePath(const std::string& path) {
  // Where char is signed, bytes from 128 up are negative; without the cast, names in UTF-8 would
  // be refused.
  return !path.empty() && std::none_of(path.begin(), path.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool IsUsableNativePath(const NativePath& path) {
  return !path.empty() && path.find(NativeChar{0}) == NativePath::npos;
}

std::string DirectoryPart(const std::string& path) {
  // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

Cause OpenFailure(const std::string& name, OpenStatus status, const FileFacts& facts) {
  if (facts.error.code != 0) return FailedCall(name, "can't be opened", facts.error);
  if (status == OpenStatus::kUnreadable) return {name, "is not a regular file", true};
  if (name.empty()) return {name, "no file is named", true};
  return {name, "names no file: it holds a control character", true};
}

ReadResult ReadFully(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  ReadResult result;
  while (result.bytes < size) {
    const ReadResult read =
        ReadFileAt(file, offset + result.bytes, bytes + result.bytes, size - result.bytes);
    result.error = read.error;
    // Stops at the file's end and on a failure alike; bytes read earlier stay counted beside the
    // error.
    if (read.bytes == 0) break;
    result.bytes += read.bytes;
  }
  return result;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, char* bytes, std::size_t size) {
  const ReadResult read = ReadFully(file, offset, bytes, size);
  return !read.error && read.bytes == size;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  FileFacts facts;
  if (!FactsOfPath(path, &facts)) return std::nullopt;
  return facts.identity;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, a self-move would close the stream and lose it.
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
  // Cleared even when fclose fails, since the stream can't be used afterwards; a second Close then
  // does nothing and returns true.
  file_ = nullptr;
  return closed;
}

}  // namespace tevra
