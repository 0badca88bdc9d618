// The clippings of one category
// (none: the uncategorised ones) by key, trashed ones while the filter shows deleted records.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "app/clipping_catgs_provider.hpp"
#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"
#include "platform/provider.hpp"

namespace ksv {

struct TitleFetchRequest;

// The first `second` of them: a page that makes its rows as they come into view reads no more.
extern const Family<StreamProvider<std::vector<Clipping>>, std::pair<std::optional<Uuid>, std::size_t>>
    clippingsHeadOfProvider;

// Starts the title fetcher of the container without waiting for it; a failure is logged.
void startClippingTitleFetch(ProviderContainer& container, TitleFetchRequest request);

}  // namespace ksv
