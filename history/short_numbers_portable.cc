#include "history/short_numbers.h"

namespace tevra {

// Without vector instructions every entry takes the general way.
std::size_t ReadShortNumbers(std::string_view, UsedIndexList*, std::int64_t*) { return 0; }

}  // namespace tevra
