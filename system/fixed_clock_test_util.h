#ifndef TEVRA_SYSTEM_FIXED_CLOCK_TEST_UTIL_H_
#define TEVRA_SYSTEM_FIXED_CLOCK_TEST_UTIL_H_

#include "system/clock.h"

namespace tevra {

/// A clock that always reads 2026-12-22 8:03, for runs that must repeat
/// exactly.
inline LocalTime FixedClock() { return {2026, 12, 22, 8, 3}; }

}  // namespace tevra

#endif  // TEVRA_SYSTEM_FIXED_CLOCK_TEST_UTIL_H_
