#ifndef TEVRA_MAXIMS_MAXIM_INDEX_H_
#define TEVRA_MAXIMS_MAXIM_INDEX_H_

#include <cstdint>

namespace tevra {

/// The position of a maxim in the maxims file, counting from 1. Counts of
/// maxims and of log entries have the same width.
using MaximIndex = std::int32_t;

}  // namespace tevra

#endif  // TEVRA_MAXIMS_MAXIM_INDEX_H_
