/*
 * Apart from closing a stream's descriptor, these do nothing and give the answers that mean the
 * feature is absent, so callers need no platform checks.
 */
#include "testing/special_files.h"

#include <io.h>

namespace tevra {

bool MakeFifo(const std::string&) { return false; }

std::string EndlessDevice() { return ""; }

void CloseUnderneath(std::FILE* file) { _close(_fileno(file)); }

bool SetAttribute(const std::string&, const std::string&, const std::string&) { return false; }

bool SetImmutable(const std::string&, bool) { return false; }

std::string GetAttribute(const std::string&, const std::string&) { return "<none>"; }

}  // namespace tevra
