/*
 * Compares the named environment variable with exactly "1" in development builds; other builds
 * answer false without reading it.
 */
#include "platform/development_switch.hpp"

#include <cstdlib>
#include <string_view>

namespace ksv {

bool developmentSwitchOn([[maybe_unused]] const char* name) {
#if KSV_DEVELOPMENT_BUILD
    const char* value = std::getenv(name);
    return value && std::string_view(value) == "1";
#else
    return false;
#endif
}

}  // namespace ksv
