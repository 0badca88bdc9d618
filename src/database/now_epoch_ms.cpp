#include "database/now_epoch_ms.hpp"

#include <chrono>

#include "platform/event_loop.hpp"

namespace ksv {

std::int64_t nowEpochMs() {
    // floor, not duration_cast: half a millisecond before the epoch is -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(EventLoop::instance().now().time_since_epoch()).count();
}

}  // namespace ksv
