#include "system/extended_attributes.h"

namespace tevra {

// Where the attributes can't be read here, a file that may have some is
// written in place, which keeps them.
bool CopyExtendedAttributes(int, int) { return false; }

}  // namespace tevra
