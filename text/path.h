#ifndef TEVRA_TEXT_PATH_H_
#define TEVRA_TEXT_PATH_H_

#include <string>

namespace tevra {

/// True when path can name a file as it stands: it is not empty and holds no
/// NUL, which the system would take for its end and so open another file.
inline bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

}  // namespace tevra

#endif  // TEVRA_TEXT_PATH_H_
