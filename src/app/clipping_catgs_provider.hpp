// The clipping categories with their live clipping counts, the uncategorised entry first when it
// counts any clipping; again after every change of either table. App-wide, since the clipping
// screens and the plan description's source dialog both list them.
#pragma once

#include <vector>

#include "model/clipping_catg.hpp"
#include "platform/provider.hpp"

namespace ksv {

extern const StreamProvider<std::vector<ClippingCatg>> clippingCatgsProvider;

}  // namespace ksv
