/*
 * Keeps one process-wide source function in a function-local static: the setter replaces it, and
 * the reader calls it anew on each request instead of caching a result.
 */
#include "app/widgets/client_names.hpp"

#include <exception>

#include "platform/logger.hpp"

namespace ksv {

namespace {

// Starts as an empty function, which means no source is installed.
std::function<ClientNames()>& clientNamesSource() {
    static std::function<ClientNames()> source;
    return source;
}

}  // namespace

void setClientNamesSource(std::function<ClientNames()> source) { clientNamesSource() = std::move(source); }

ClientNames knownClientNames() {
    const auto& source = clientNamesSource();
    if (!source) return {};
    try {
        return source();
    } catch (...) {
        // A page still shows the row, with the raw id.
        Logger::instance().warning("The device names could not be read", describeError(std::current_exception()));
        return {};
    }
}

}  // namespace ksv
