#include "system/file_identity.h"

#include <algorithm>

#include "system/file.h"

namespace tevra {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  FileFacts facts;
  if (!FactsOfPath(path, &facts)) return std::nullopt;
  return facts.identity;
}

bool IsOneOf(const std::optional<FileIdentity>& file, const std::vector<FileIdentity>& files) {
  return file && std::find(files.begin(), files.end(), *file) != files.end();
}

}  // namespace tevra
