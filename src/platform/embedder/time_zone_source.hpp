// The name of the desktop's local time zone, as the tz database names it ("Europe/Berlin").
#pragma once

#include <string>

#include "platform/embedder/plugin.hpp"

namespace ksv {

class TimeZoneSource : public Plugin {
public:
    static constexpr const char* pluginName = "time_zone";
    ~TimeZoneSource() override;

    // Answers with a name the tz database holds, or fails saying why none was found.
    virtual void localTimeZone(PluginCallback<std::string> done) = 0;
};

}  // namespace ksv
