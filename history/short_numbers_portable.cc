#include "history/short_numbers.h"

namespace tevra {

// Without vector instructions every entry takes the general way.
ShortNumbers ReadShortNumbers(std::string_view, UsedIndexList*) { return {}; }

}  // namespace tevra
