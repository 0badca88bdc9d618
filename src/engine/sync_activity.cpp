/*
 * Keeps the probe in one function-local static, built on first use; installing an empty function
 * brings back the default answer.
 */
#include "engine/sync_activity.hpp"

namespace ksv {

namespace {

std::function<bool()>& syncActivityProbe() {
    static std::function<bool()> probe;
    return probe;
}

}  // namespace

void setSyncActivityProbe(std::function<bool()> probe) { syncActivityProbe() = std::move(probe); }

bool syncCountsActive() {
    const auto& probe = syncActivityProbe();
    return probe ? probe() : true;
}

}  // namespace ksv
