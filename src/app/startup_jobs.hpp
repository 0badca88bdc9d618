// The work the main window's root starts once after its first frame (log and trash cleanups,
// the yesterday check, ...). Each job is registered with a name by the code that owns it; the
// root starts them in registration order, one per turn of the loop (the loop idle between two),
// without waiting for one another to end, and a failing job is logged with its name and does not
// stop the others.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace ksv {

class ProviderContainer;

struct StartupJob {
    std::string name;
    std::function<Task<void>(ProviderContainer&)> run;
};

class StartupJobs {
public:
    // The process's list, which the main window's root runs.
    static StartupJobs& instance();

    void add(std::string name, std::function<Task<void>(ProviderContainer&)> run);
    const std::vector<StartupJob>& jobs() const { return jobs_; }
    // Starts every job in order, giving the loop back between two; none is awaited. Each root
    // runs it once, after its first frame, and cancelling it leaves the jobs not yet started.
    Task<void> runInSteps(ProviderContainer& container) const;

private:
    std::vector<StartupJob> jobs_;
};

}  // namespace ksv
