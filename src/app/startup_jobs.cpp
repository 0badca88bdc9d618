#include "app/startup_jobs.hpp"

#include "platform/logger.hpp"

namespace ksv {

StartupJobs& StartupJobs::instance() {
    static StartupJobs jobs;
    return jobs;
}

void StartupJobs::add(std::string name, std::function<Task<void>(ProviderContainer&)> run) {
    jobs_.push_back({std::move(name), std::move(run)});
}

void StartupJobs::runAll(ProviderContainer& container) const {
    for (const StartupJob& job : jobs_) {
        std::string name = job.name;
        try {
            start(job.run(container), [name](Result<void> r) {
                if (r.error()) Logger::instance().error("Start-up job " + name + " failed", r.error());
            }).detach();
        } catch (const std::exception& e) {
            Logger::instance().error("Start-up job " + name + " failed", e.what());
        }
    }
}

}  // namespace ksv
