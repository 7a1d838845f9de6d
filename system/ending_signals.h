#ifndef TEVRA_SYSTEM_ENDING_SIGNALS_H_
#define TEVRA_SYSTEM_ENDING_SIGNALS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "system/file_identity.h"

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

/// What one write at an offset did: the bytes it put (0: none, -1: it
/// failed), or that a signal interrupted it before it put any.
struct PutDone {
  std::int64_t put = 0;
  bool interrupted = false;
};

/// Puts what back into the open file fd through write_at and cut: its bytes
/// written at the file's start, whole (again after an interruption, on
/// after a short write) up to the first failure or a write that puts
/// nothing, then the file cut to its length whatever the writes did. Calls
/// nothing but what it is given, so that a signal's handler may.
void PutBackThrough(const PutBack& what, int fd,
                    PutDone (*write_at)(int fd, const char* bytes, std::size_t size,
                                        std::uint64_t offset),
                    void (*cut)(int fd, std::uint64_t length));

/// True while the file a run made through a link to nothing (made) is still
/// the one at its name (now) and empty (size): only then is it removed,
/// since another program may have written it meanwhile. Pure, so that a
/// signal's handler may ask it.
bool MayRemoveMade(const FileIdentity& made, const FileIdentity& now, std::uint64_t size);

/// The signals that end the program unless it handles them, by name (each
/// system numbers them): all whose default is to end it, but SIGKILL and
/// SIGSTOP, which no program can catch, and SIGPIPE and SIGXFSZ, which the
/// program ignores instead (see PrepareStandardStreams), so that a write
/// past the file-size limit fails like one on a full disk. kRealTime stands
/// for every real-time signal.
enum class EndingSignal {
  kInterrupt,
  kTerminate,
  kHangUp,
  kQuit,
  kAlarm,
  kUser1,
  kUser2,
  kVirtualAlarm,
  kProfile,
  kCpuTime,
  kPower,
  kInputOutput,
  kBadCall,
  kTrap,
  kAbort,
  kBus,
  kSegment,
  kIllegal,
  kArithmetic,
  kStackFault,
  kRealTime,
};
inline constexpr EndingSignal kEndingSignals[] = {
    EndingSignal::kInterrupt,  EndingSignal::kTerminate,    EndingSignal::kHangUp,
    EndingSignal::kQuit,       EndingSignal::kAlarm,        EndingSignal::kUser1,
    EndingSignal::kUser2,      EndingSignal::kVirtualAlarm, EndingSignal::kProfile,
    EndingSignal::kCpuTime,    EndingSignal::kPower,        EndingSignal::kInputOutput,
    EndingSignal::kBadCall,    EndingSignal::kTrap,         EndingSignal::kAbort,
    EndingSignal::kBus,        EndingSignal::kSegment,      EndingSignal::kIllegal,
    EndingSignal::kArithmetic, EndingSignal::kStackFault,   EndingSignal::kRealTime,
};

/// What a signal does now, as the system tells it.
enum class SignalAction { kDefault, kIgnored, kCaught, kNotTold };

/// True when the handler goes to an ending signal that does now: only to
/// one that does its default; one the program was started ignoring (as
/// under nohup) stays ignored, one with a handler already (a test
/// harness's, a sanitizer's) keeps it, one the system tells nothing of is
/// left alone.
bool GetsHandler(SignalAction now);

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
