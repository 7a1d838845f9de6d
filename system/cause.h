#ifndef TEVRA_SYSTEM_CAUSE_H_
#define TEVRA_SYSTEM_CAUSE_H_

#include <string>
#include <string_view>
#include <vector>

#include "system/system_error.h"

namespace tevra {

/// Why a run did less than its settings asked, or a trap it found that the
/// user should know of, for standard error: the file it concerns, named as
/// the settings or the system name it, and what was found, in English.
struct Cause {
  std::string file;
  std::string what;
  bool failure = false;  // it ends the run with exit status 1
};

/// The causes a step found, in the order it found them.
using Causes = std::vector<Cause>;

/// The failure of a call on file: what, a colon and the system's text for
/// error ("can't be read: Input/output error").
Cause FailedCall(std::string file, std::string_view what, SystemError error);

/// True when one of causes is a failure.
bool HasFailure(const Causes& causes);

}  // namespace tevra

#endif  // TEVRA_SYSTEM_CAUSE_H_
