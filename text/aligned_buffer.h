#ifndef TEVRA_TEXT_ALIGNED_BUFFER_H_
#define TEVRA_TEXT_ALIGNED_BUFFER_H_

#include <cstddef>
#include <memory>
#include <new>

namespace tevra {

/// Bytes for reading into, starting at a page boundary (a read into a buffer
/// that starts a few bytes past one runs at a fraction of the speed) and
/// left uninitialised (zero-filling a block costs a small file's whole run).
class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t size)
      : bytes_(static_cast<char*>(
            ::operator new[](size == 0 ? 1 : size, std::align_val_t{kAlignment}))),
        size_(size) {}

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_ALIGNED_BUFFER_H_
