/*
 * Marks each cause built from a failed call as a failure, the mark the search then looks for; an
 * empty list has none.
 */
#include "system/cause.h"

#include <algorithm>
#include <utility>

namespace tevra {

Cause FailedCall(std::string file, std::string_view what, SystemError error) {
  return {std::move(file), std::string(what) + ": " + SystemErrorText(error), true};
}

bool HasFailure(const Causes& causes) {
  return std::any_of(causes.begin(), causes.end(),
                     [](const Cause& cause) { return cause.failure; });
}

}  // namespace tevra
