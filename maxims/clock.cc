/*
 * Reads the current time as local calendar fields; a failed conversion gives a default LocalTime.
 */
#include "maxims/clock.h"

#include <ctime>

namespace tevra {

LocalTime ReadSystemClock() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &now) != 0) return {};
#else
  if (localtime_r(&now, &local) == nullptr) return {};
#endif
  LocalTime time;
  // std::tm counts years from 1900 and months from 0: 126 and 2 mean March 2026.
  time.year = local.tm_year + 1900;
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  return time;
}

}  // namespace tevra
