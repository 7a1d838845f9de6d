#include "testing/special_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tevra {

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }

std::string EndlessDevice() { return access("/dev/zero", R_OK) == 0 ? "/dev/zero" : ""; }

void CloseUnderneath(std::FILE* file) { close(fileno(file)); }

}  // namespace tevra
