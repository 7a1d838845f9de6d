#include "system/fault_injection.h"

#include <array>
#include <cstddef>

namespace tevra {
namespace {

struct Pending {
  bool armed = false;
  int skip = 0;
  SystemFailure failure = SystemFailure::kDenied;
};

// The program runs on one thread; tests inject from it too.
std::array<Pending, static_cast<std::size_t>(SystemCall::kCount)> pending;

}  // namespace

void InjectFailure(SystemCall call, SystemFailure failure, int skip) {
  pending[static_cast<std::size_t>(call)] = {true, skip, failure};
}

void ClearFailures() { pending = {}; }

bool FailurePending(SystemCall call) { return pending[static_cast<std::size_t>(call)].armed; }

std::optional<SystemFailure> InjectedFailure(SystemCall call) {
  Pending& slot = pending[static_cast<std::size_t>(call)];
  if (!slot.armed) return std::nullopt;
  if (slot.skip > 0) {
    --slot.skip;
    return std::nullopt;
  }
  slot.armed = false;
  return slot.failure;
}

}  // namespace tevra
