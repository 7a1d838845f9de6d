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
/// On Windows, Ctrl-C, Ctrl-Break and a closing console do it (see
/// InPlaceStep); a program ended by TerminateProcess does nothing more.
void PublishPutBack(const PutBack* put_back);

/// Marks a write of a file written in place, for as long as it lives: where
/// the end of the program is handled on a thread of its own beside it
/// (Windows: Ctrl-C, Ctrl-Break, a closing console), that thread waits for
/// the write to end, puts the old content back and keeps the program from
/// writing on; where the handler interrupts the program (POSIX), it puts
/// the old content back after the part written, and nothing is done here.
class InPlaceStep {
 public:
  InPlaceStep();
  InPlaceStep(const InPlaceStep&) = delete;
  InPlaceStep& operator=(const InPlaceStep&) = delete;
  // Each system defines it: on POSIX it does nothing, on Windows it leaves the guard.
  ~InPlaceStep();  // NOLINT(performance-trivially-destructible)
};

}  // namespace tevra

#endif  // TEVRA_SYSTEM_ENDING_SIGNALS_H_
