#ifndef TEVRA_APP_RUN_STATE_H_
#define TEVRA_APP_RUN_STATE_H_

#include <cstdint>

#include "history/used_index_list.h"
#include "maxims/maxim_index.h"

namespace tevra {

/// What the steps of one run share.
struct RunState {
  std::int32_t MaximCount = 0;
  MaximIndex ChosenIndex = 0;
  std::int32_t UsedCount = 0;
  bool AllUsed = false;
  UsedIndexList UsedIndices;
};

}  // namespace tevra

#endif  // TEVRA_APP_RUN_STATE_H_
