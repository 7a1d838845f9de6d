/*
 * Undoes unfinished file work when a signal is about to end the program, then lets that signal end
 * it. Publishing clears an atomic pointer, installs the handler, fills a static slot and stores
 * the pointer again, and the handler acts only on slots whose pointer is set. It puts old bytes
 * back before it removes names, and then raises the signal anew under its default action. Code
 * that must change a file and publish the change as one step can hold these signals blocked
 * meanwhile.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "system/ending_signals_posix.h"
#include "system/native_identity_posix.h"

namespace tevra {
namespace {

// The system's number of each signal but the real-time ones (-1).
int NumberOf(EndingSignal signal) {
  switch (signal) {
    case EndingSignal::kInterrupt: return SIGINT;
    case EndingSignal::kTerminate: return SIGTERM;
    case EndingSignal::kHangUp: return SIGHUP;
    case EndingSignal::kQuit: return SIGQUIT;
    case EndingSignal::kAlarm: return SIGALRM;
    case EndingSignal::kUser1: return SIGUSR1;
    case EndingSignal::kUser2: return SIGUSR2;
    case EndingSignal::kVirtualAlarm: return SIGVTALRM;
    case EndingSignal::kProfile: return SIGPROF;
    case EndingSignal::kCpuTime: return SIGXCPU;
    case EndingSignal::kPower: return SIGPWR;
    case EndingSignal::kInputOutput: return SIGIO;
    case EndingSignal::kBadCall: return SIGSYS;
    case EndingSignal::kTrap: return SIGTRAP;
    case EndingSignal::kAbort: return SIGABRT;
    case EndingSignal::kBus: return SIGBUS;
    case EndingSignal::kSegment: return SIGSEGV;
    case EndingSignal::kIllegal: return SIGILL;
    case EndingSignal::kArithmetic: return SIGFPE;
    case EndingSignal::kStackFault: return SIGSTKFLT;
    case EndingSignal::kRealTime: break;
  }
  return -1;
}

struct Removal {
  int directory = -1;
  const char* name = nullptr;
  // When false, the name is unlinked without a look at what it gives now, and the identity below
  // goes unused.
  bool only_if_same = false;
  FileIdentity only;
};
constexpr auto kSlots = static_cast<std::size_t>(RemovalSlot::kCount);
Removal removal_slots[kSlots];
// Null means nothing to remove; otherwise it points to the entry of removal_slots with the same
// index.
std::atomic<const Removal*> removals[kSlots];
struct PutBackSlot {
  int fd = -1;
  PutBack what;
};
PutBackSlot put_back_slot;
std::atomic<const PutBackSlot*> pending_put_back{nullptr};
// A handler that waited for a lock held by the code it interrupted would wait forever.
static_assert(std::atomic<const Removal*>::is_always_lock_free);

PutDone WriteAt(int fd, const char* bytes, std::size_t size, std::uint64_t offset) {
  const ssize_t put = pwrite(fd, bytes, size, static_cast<off_t>(offset));
  // An interrupted write is tried again by PutBackThrough; any other error leaves put at -1 and
  // ends its loop.
  return {put, put < 0 && errno == EINTR};
}

// A handler can do nothing more where the cut fails.
void Cut(int fd, std::uint64_t length) {
  if (ftruncate(fd, static_cast<off_t>(length)) != 0) return;
}

extern "C" void UndoAndStop(int signal_number) {
  const int saved = errno;
  // The old content first: a file made through a link and written in
  // place is then empty again, and goes.
  if (const PutBackSlot* pending = pending_put_back.load()) {
    PutBackThrough(pending->what, pending->fd, WriteAt, Cut);
  }
  for (const std::atomic<const Removal*>& slot : removals) {
    const Removal* removal = slot.load();
    if (removal == nullptr) continue;
    struct stat there {};
    if (!removal->only_if_same ||
        (fstatat(removal->directory, removal->name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         MayRemoveMade(removal->only, IdentityOfStat(there),
                       static_cast<std::uint64_t>(there.st_size)))) {
      unlinkat(removal->directory, removal->name, 0);
    }
  }
  // The signal is blocked while its handler runs, so the raise takes effect only on return, by
  // then with the default action.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  errno = saved;
}

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const EndingSignal signal : kEndingSignals) {
    if (signal != EndingSignal::kRealTime) {
      sigaddset(&signals, NumberOf(signal));
      continue;
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
      sigaddset(&signals, signal_number);
    }
  }
  return signals;
}

// What the signal does now (one sigaction).
SignalAction ActionOf(int signal_number) {
  struct sigaction now {};
  if (sigaction(signal_number, nullptr, &now) != 0) return SignalAction::kNotTold;
  if (now.sa_handler == SIG_DFL) return SignalAction::kDefault;
  return now.sa_handler == SIG_IGN ? SignalAction::kIgnored : SignalAction::kCaught;
}

// What each signal does is asked each time, not remembered: a child that
// set a signal back to its default gets the handler again.
void InstallHandler() {
  struct sigaction action {};
  action.sa_handler = UndoAndStop;
  action.sa_mask = EndingSignals();  // one undoing at a time
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    // The mask doubles as the list of signals to visit, so numbers outside it, such as SIGKILL,
    // are passed over.
    if (sigismember(&action.sa_mask, signal_number) != 1) continue;
    // Once set, UndoAndStop itself reads as kCaught, so later calls change nothing for that
    // signal.
    if (GetsHandler(ActionOf(signal_number))) sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

void PublishRemoval(RemovalSlot slot, int directory, const char* name, const FileIdentity* only) {
  const auto index = static_cast<std::size_t>(slot);
  // Cleared before the slot is refilled, so that a signal in between finds no entry rather than a
  // half-written one.
  removals[index].store(nullptr);
  if (name == nullptr) return;
  InstallHandler();
  removal_slots[index] = {directory, name, only != nullptr,
                          only != nullptr ? *only : FileIdentity{}};
  removals[index].store(&removal_slots[index]);
}

void PublishPutBack(const PutBack* put_back) {
  pending_put_back.store(nullptr);
  if (put_back == nullptr) return;
  InstallHandler();
  // The descriptor is taken now, which spares the handler the stdio call. The struct is copied,
  // but the bytes it points to are not.
  put_back_slot = {fileno(put_back->file), *put_back};
  pending_put_back.store(&put_back_slot);
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t signals = EndingSignals();
  // A signal that arrives while blocked stays pending until the mask is put back.
  sigprocmask(SIG_BLOCK, &signals, &before_);
}

// Restores the mask found rather than unblocking, so an inner hold that ends leaves an outer one
// in force.
EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

InPlaceStep::InPlaceStep() = default;

InPlaceStep::~InPlaceStep() = default;

}  // namespace tevra
