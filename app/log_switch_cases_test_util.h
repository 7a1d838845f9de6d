#ifndef TEVRA_APP_LOG_SWITCH_CASES_TEST_UTIL_H_
#define TEVRA_APP_LOG_SWITCH_CASES_TEST_UTIL_H_

namespace tevra {

/// A LogSwitch setting, and whether it turns the usage log on.
struct LogSwitchCase {
  const char* value;
  bool on;
};

/// The log is on when the setting's first character is "1", whatever
/// follows; a leading space, a "0" and an empty setting leave it off.
inline constexpr LogSwitchCase kLogSwitchCases[] = {
    {"1", true}, {"10", true}, {"1x", true}, {" 1", false}, {"0", false}, {"", false},
};

}  // namespace tevra

#endif  // TEVRA_APP_LOG_SWITCH_CASES_TEST_UTIL_H_
