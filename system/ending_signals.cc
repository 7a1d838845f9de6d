/*
 * Decides how old bytes go back and which files and signals may be touched, leaving the system
 * calls to the caller.
 */
#include "system/ending_signals.h"

namespace tevra {

void PutBackThrough(const PutBack& what, int fd,
                    PutDone (*write_at)(int fd, const char* bytes, std::size_t size,
                                        std::uint64_t offset),
                    void (*cut)(int fd, std::uint64_t length)) {
  for (std::size_t done = 0; done < what.size;) {
    // done is both source position and file offset: of 11 bytes, a first put of 4 leaves 7 to
    // write at offset 4.
    const PutDone put = write_at(fd, what.bytes + done, what.size - done, done);
    if (put.interrupted) continue;
    if (put.put <= 0) break;
    done += static_cast<std::size_t>(put.put);
  }
  cut(fd, what.length);
}

bool MayRemoveMade(const FileIdentity& made, const FileIdentity& now, std::uint64_t size) {
  return made == now && size == 0;
}

bool GetsHandler(SignalAction now) { return now == SignalAction::kDefault; }

}  // namespace tevra
