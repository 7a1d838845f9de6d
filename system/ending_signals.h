#ifndef TEVRA_SYSTEM_ENDING_SIGNALS_H_
#define TEVRA_SYSTEM_ENDING_SIGNALS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tevra {

/// Old bytes to put back at the start of a file written in place, should a
/// signal end the program while it is written: size bytes from bytes, and
/// the file cut (or grown) to length bytes after.
struct PutBack {
  std::FILE* file = nullptr;
  const char* bytes = nullptr;
  std::size_t size = 0;
  std::uint64_t length = 0;
};

/// Makes put_back what a signal that ends the program does first (on POSIX
/// every signal whose default is to end it, but SIGKILL and SIGSTOP); null
/// withdraws it. What put_back points to must stay as it is until then.
/// Where the system offers no such moment (Windows), nothing is done.
void PublishPutBack(const PutBack* put_back);

/// Holds the signals that end the program back for as long as it lives, so
/// that a step and its publication happen together (on Windows nothing).
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  alignas(8) unsigned char before_[128];  // the mask it found (sigset_t)
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_ENDING_SIGNALS_H_
