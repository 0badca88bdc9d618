#include "app/root_attachments.hpp"

#include <exception>

#include "platform/logger.hpp"

namespace ksv {

namespace {

std::vector<RootAttachmentMaker>& rootAttachmentMakers() {
    static std::vector<RootAttachmentMaker> makers;
    return makers;
}

}  // namespace

bool registerRootAttachment(RootAttachmentMaker maker) {
    rootAttachmentMakers().push_back(std::move(maker));
    return true;
}

std::vector<std::shared_ptr<void>> makeRootAttachments(ProviderContainer& container, AppDatabase& database) {
    std::vector<std::shared_ptr<void>> out;
    for (const auto& make : rootAttachmentMakers()) {
        try {
            out.push_back(make(container, database));
        } catch (...) {
            Logger::instance().error("A part of the root could not be attached", std::current_exception());
        }
    }
    return out;
}

}  // namespace ksv
