/*
 * Converts the clock's reading to calendar numbers: tm_year 124 and tm_mon 0 become 2024 and 1.
 */
#include "system/clock.h"

#include <ctime>

namespace tevra {

LocalTime ReadSystemClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_s(&local, &now) != 0) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace tevra
