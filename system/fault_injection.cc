/*
 * Keeps one slot of pending faults for each kind of system call, filled by tests and used up as
 * the system layer asks before its calls. The file-size limit and the flush observer stand apart
 * from the slots; ClearFailures resets the limit but leaves the observer in place.
 */
#include "system/fault_injection.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tevra {
namespace {

struct Pending {
  bool armed = false;
  int skip = 0;
  SystemFailure failure = SystemFailure::kDenied;
  bool limited = false;  // writes take in at most room more bytes
  std::uint64_t room = 0;
  void (*before)() = nullptr;
};

// The program runs on one thread; tests inject from it too.
std::array<Pending, static_cast<std::size_t>(SystemCall::kCount)> pending;
void (*flush_observer)(std::intptr_t) = nullptr;
std::optional<std::uint64_t> size_limit;

}  // namespace

void InjectFailure(SystemCall call, SystemFailure failure, int skip) {
  // Replaces the whole slot, so room or an action set earlier for this call is lost; to combine
  // them, inject the failure first.
  pending[static_cast<std::size_t>(call)] = {true, skip, failure};
}

void InjectRoom(SystemCall call, std::uint64_t bytes) {
  Pending& slot = pending[static_cast<std::size_t>(call)];
  slot.limited = true;
  slot.room = bytes;
}

void InjectBefore(SystemCall call, void (*action)()) {
  pending[static_cast<std::size_t>(call)].before = action;
}

void InjectFileSizeLimit(std::uint64_t bytes) { size_limit = bytes; }

void ClearFailures() {
  pending = {};
  size_limit.reset();
}

bool FailurePending(SystemCall call) {
  const Pending& slot = pending[static_cast<std::size_t>(call)];
  // An action that has not run counts as pending too, but a room limit does not.
  return slot.armed || slot.before != nullptr;
}

std::optional<SystemFailure> InjectedFailure(SystemCall call) {
  Pending& slot = pending[static_cast<std::size_t>(call)];
  if (slot.before != nullptr) {
    void (*action)() = slot.before;
    // Cleared before it runs, so an action that makes a call of this kind does not start itself
    // again. A failure the action injects is seen below, by this same call.
    slot.before = nullptr;
    action();
  }
  if (!slot.armed) return std::nullopt;
  // With skip 2, two calls pass and the third fails.
  if (slot.skip > 0) {
    --slot.skip;
    return std::nullopt;
  }
  slot.armed = false;
  return slot.failure;
}

std::optional<std::uint64_t> InjectedFileSizeLimit() { return size_limit; }

std::size_t RoomFor(SystemCall call, std::size_t size) {
  Pending& slot = pending[static_cast<std::size_t>(call)];
  if (!slot.limited) return size;
  // With room for 10 bytes, two writes of 6 get 6 and 4, and the next gets 0.
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size, slot.room));
  slot.room -= room;
  return room;
}

std::uint64_t RoomLeft(SystemCall call, std::uint64_t room) {
  const Pending& slot = pending[static_cast<std::size_t>(call)];
  return slot.limited ? std::min(room, slot.room) : room;
}

void ObserveFlushes(void (*observer)(std::intptr_t subject)) { flush_observer = observer; }

void Flushed(std::intptr_t subject) {
  if (flush_observer != nullptr) flush_observer(subject);
}

}  // namespace tevra
