// Parts of the program above the app layer that the root keeps alive for as long as it lives
// (the sync triggers, for one): each registers a maker from its own file, as pages register
// their factories, so the root needs to know none of them.
#pragma once
#include <functional>
#include <memory>
#include <vector>

namespace ksv {

class AppDatabase;
class ProviderContainer;

using RootAttachmentMaker = std::function<std::shared_ptr<void>(ProviderContainer&, AppDatabase&)>;

// Always true, so a file can register from a namespace-scope initialiser.
bool registerRootAttachment(RootAttachmentMaker maker);

// One attachment of every registered maker, in registration order; a maker that throws is
// logged and left out.
std::vector<std::shared_ptr<void>> makeRootAttachments(ProviderContainer& container, AppDatabase& database);

}  // namespace ksv
