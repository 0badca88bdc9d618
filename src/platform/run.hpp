// Drives the event loop until one task ends: for tests, benchmarks and command-line tools.
// With a FakeClock installed, time jumps to the next timer whenever nothing else is ready, so
// waiting code finishes without real sleeping.
#pragma once

#include "platform/task.hpp"

namespace ksv {

template <typename T>
T runUntilComplete(Task<T> task) {
    std::optional<Result<T>> result;
    Job job = start(std::move(task), [&](Result<T> r) { result.emplace(std::move(r)); });
    auto& loop = EventLoop::instance();
    while (!result) {
        loop.runUntilIdle();
        if (result) break;
        if (auto* fake = loop.fakeClock(); fake && fake->advanceToNextTimer()) continue;
        loop.iterate(true);  // real I/O or a real timer
    }
    return result->take();
}

}  // namespace ksv
