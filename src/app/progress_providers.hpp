// The progress accounts for the account screens and pickers: live, by seq, deleted ones too while
// the active filter includes deleted items.
#pragma once

#include <vector>

#include "model/progress_debt_model.hpp"
#include "platform/provider.hpp"

namespace ksv {

extern const StreamProvider<std::vector<ProgressDebtModel>> pgrsProvider;

}  // namespace ksv
