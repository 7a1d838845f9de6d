#ifndef TEVRA_TEXT_ALIGNED_BUFFER_H_
#define TEVRA_TEXT_ALIGNED_BUFFER_H_

#include <cstddef>
#include <memory>
#include <new>

namespace tevra {

/// Bytes for reading into, left uninitialised (zero-filling a block costs a
/// small file's whole run); a buffer of a page or more starts at a page
/// boundary (a read into one that starts a few bytes past one runs at a
/// fraction of the speed), a smaller one wherever the heap has room, so that
/// a small file's bytes take no page of their own.
class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBuffer() = default;
  explicit AlignedBuffer(std::size_t size)
      : bytes_(Allocate(size), Free{size >= kAlignment}), size_(size) {}

  char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  static char* Allocate(std::size_t size) {
    if (size < kAlignment) return static_cast<char*>(::operator new[](size == 0 ? 1 : size));
    return static_cast<char*>(::operator new[](size, std::align_val_t{kAlignment}));
  }
  struct Free {
    bool aligned;  // made with the page alignment
    void operator()(char* bytes) const {
      if (aligned) {
        ::operator delete[](bytes, std::align_val_t{kAlignment});
      } else {
        ::operator delete[](bytes);
      }
    }
  };
  std::unique_ptr<char[], Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace tevra

#endif  // TEVRA_TEXT_ALIGNED_BUFFER_H_
