/*
 * Asks the operating system for the path of the running program, with one implementation picked
 * per platform at compile time, and pairs it with the characters that separate directories there.
 * Each version returns an empty string when a system call fails, so an empty result has to be
 * handled before a directory is cut from it.
 */
#include "settings/executable_path.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <climits>
#include <cstdlib>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#else
#include <filesystem>
#include <system_error>
#endif

#include <vector>

namespace tevra {

#if defined(_WIN32)

const char* const kDirectorySeparators = "\\/:";

// The settings name files in the ANSI code page, as the C library opens them,
// so the executable's path is turned into that code page too.
std::string ExecutablePath() {
  std::vector<wchar_t> wide(MAX_PATH);
  // A path that does not fit is cut and the returned length equals the buffer size, so only a
  // smaller length proves it whole. The buffer doubles from 260 up to 33280, where the search
  // gives up.
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return {};
    if (length < wide.size()) {
      // The first call only measures. Because length leaves out the terminating null, size does
      // too, and narrow holds exactly the path.
      int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), nullptr, 0,
                                     nullptr, nullptr);
      if (size <= 0) return {};
      std::string narrow(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(length), narrow.data(), size,
                          nullptr, nullptr);
      return narrow;
    }
    if (wide.size() >= 32768) return {};
    wide.resize(wide.size() * 2);
  }
}

#elif defined(__APPLE__)

const char* const kDirectorySeparators = "/";

std::string ExecutablePath() {
  uint32_t size = 0;
  // With no room given, this call fails on purpose and stores the needed size.
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> path(size + 1);
  if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
  char real[PATH_MAX];
  // The path reported may run through symbolic links or "..", which realpath resolves.
  if (realpath(path.data(), real) == nullptr) return {};
  return real;
}

#elif defined(__FreeBSD__)

const char* const kDirectorySeparators = "/";

std::string ExecutablePath() {
  // The -1 stands for the calling process.
  int name[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  size_t size = 0;
  if (sysctl(name, 4, nullptr, &size, nullptr, 0) != 0) return {};
  std::vector<char> path(size + 1);
  if (sysctl(name, 4, path.data(), &size, nullptr, 0) != 0) return {};
  return path.data();
}

#else

const char* const kDirectorySeparators = "/";

std::string ExecutablePath() {
  std::error_code error;
  // Passing error makes a failure come back as a code instead of an exception.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

#endif

}  // namespace tevra
