// The running program's triggers of synchronisation, attached to the root for its lifetime: the first
// pass of the run as soon as the configured repository has a client (then today's generation),
// a pass requested after pending local changes and after local changes of the synced
// preferences, the connection following the network, and the repository configured anew when
// the user signs in or out. Day generation reads the connection from here on (closed: inactive),
// and the edit pages' "Last Modified By" the repository's device names.
#pragma once
#include <memory>

namespace ksv {

class AppDatabase;
class ProviderContainer;

class SyncWiring {
public:
    virtual ~SyncWiring() = default;
    // Whether this run's first pass was started.
    virtual bool firstPassStarted() const = 0;
};

std::unique_ptr<SyncWiring> wireSync(ProviderContainer& container, AppDatabase& database);

}  // namespace ksv
