// The clippings of one category
// (none: the uncategorised ones) by key, trashed ones while the filter shows deleted records.
#pragma once

#include <optional>
#include <vector>

#include "app/clipping_catgs_provider.hpp"
#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"
#include "platform/provider.hpp"

namespace ksv {

struct TitleFetchRequest;

extern const Family<StreamProvider<std::vector<Clipping>>, std::optional<Uuid>> clippingsOfProvider;

// Starts the title fetcher of the container without waiting for it; a failure is logged.
void startClippingTitleFetch(ProviderContainer& container, TitleFetchRequest request);

}  // namespace ksv
