#ifndef TEVRA_SYSTEM_CLOCK_H_
#define TEVRA_SYSTEM_CLOCK_H_

namespace tevra {

/// A local date and time of day, as the template macros show them.
struct LocalTime {
  int year = 0;
  int month = 0;   // 1 to 12
  int day = 0;     // 1 to 31
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
};

/// A source of the local time: the system clock in a run, a fixed one in tests.
using Clock = LocalTime (*)();

/// Reads the system clock once and returns the local date and time of that
/// one reading; all fields are 0 when the system can't tell.
LocalTime ReadSystemClock();

}  // namespace tevra

#endif  // TEVRA_SYSTEM_CLOCK_H_
