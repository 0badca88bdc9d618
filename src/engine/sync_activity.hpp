// Whether synchronisation counts as active for the day's generation (a device that syncs waits
// for the day's first download before it generates). The sync layer, which sits above the
// engine, installs the probe that reads its connection; without one sync counts as active.
#pragma once
#include <functional>

namespace ksv {

void setSyncActivityProbe(std::function<bool()> probe);
bool syncCountsActive();

}  // namespace ksv
