// The time-zone plugin: the desktop's local zone as a tz database name. The sources are asked
// in order: the TZ variable (a leading ":" dropped), the /etc/localtime link, /etc/timezone and
// systemd's timedate1 service; the first one that names a zone the tz database holds wins.
// Anything else (a POSIX rule in TZ, a copied zone file, a name with "..") is not a zone name.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/embedder/plugin_registry.hpp"
#include "platform/embedder/time_zone_source.hpp"

namespace ksv {

struct TimeZoneSources {
    std::optional<std::string> tzVariable;  // the value of TZ; none when it is not set
    std::filesystem::path localtimeLink = "/etc/localtime";
    std::filesystem::path timezoneFile = "/etc/timezone";
    std::filesystem::path zoneinfoDir = "/usr/share/zoneinfo";
    bool askTimedate1 = true;

    // The running system's sources (TZDIR moves the tz database).
    static TimeZoneSources system();
};

class TimeZoneDetector {
public:
    explicit TimeZoneDetector(TimeZoneSources sources);

    // True for the names of zones and links of the tz database.
    bool isKnownZone(const std::string& name) const;
    // The zone named by TZ, the link or the file, in that order.
    std::optional<std::string> fromLocalSources() const;
    // As fromLocalSources(), then timedate1; answers on the main loop, never inline.
    void detect(PluginCallback<std::string> done) const;

private:
    std::optional<std::string> accept(std::string name) const;
    std::optional<std::string> zoneOfPath(const std::string& path) const;

    TimeZoneSources sources_;
    std::set<std::string, std::less<>> known_;
    bool haveList_ = false;
};

std::shared_ptr<TimeZoneSource> createTimeZoneSource(TimeZoneSources sources);
void registerTimeZonePlugin(PluginRegistrar& registrar);

}  // namespace ksv
