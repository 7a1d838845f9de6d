/*
 * Searches the list in order by volume and index; an empty file matches none.
 */
#include "system/file_identity.h"

#include <algorithm>

namespace tevra {

bool IsOneOf(const std::optional<FileIdentity>& file, const std::vector<FileIdentity>& files) {
  return file && std::find(files.begin(), files.end(), *file) != files.end();
}

}  // namespace tevra
