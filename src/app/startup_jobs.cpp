#include "app/startup_jobs.hpp"

#include "platform/async.hpp"
#include "platform/logger.hpp"

namespace ksv {

StartupJobs& StartupJobs::instance() {
    static StartupJobs jobs;
    return jobs;
}

void StartupJobs::add(std::string name, std::function<Task<void>(ProviderContainer&)> run) {
    jobs_.push_back({std::move(name), std::move(run)});
}

Task<void> StartupJobs::runInSteps(ProviderContainer& container) const {
    // A copy: a job may register another while the list is walked.
    const std::vector<StartupJob> jobs = jobs_;
    for (const StartupJob& job : jobs) {
        std::string name = job.name;
        try {
            start(job.run(container), [name](Result<void> r) {
                if (r.error()) Logger::instance().backgroundFailure("Start-up job " + name + " failed", r.error());
            }).detach();
        } catch (...) {
            Logger::instance().backgroundFailure("Start-up job " + name + " failed", std::current_exception());
        }
        // What the job did before its first wait ran on this turn; the next job waits for the
        // loop to have drawn and handled what came meanwhile.
        co_await loopIdle();
    }
}

}  // namespace ksv
