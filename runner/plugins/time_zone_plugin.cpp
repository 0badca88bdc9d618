/*
 * Finds the name of the local time zone and hands it to a callback from the main loop. A detector
 * loads the zone list when it is built, tries the local sources and, if they give no known zone,
 * may ask timedate1 over the system bus. That question travels through the bus callbacks as one
 * heap-allocated query, which finishQuery() frees as it delivers the result. Each request builds a
 * new detector and so reads the files again, while TZ and TZDIR are read once, at registration.
 */
#include "time_zone_plugin.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gio/gio.h>

namespace ksv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxNameLength = 255;
// 4 << 20 is 4 MiB. The constructor stops reading the zone list there and keeps the names gathered
// so far.
constexpr std::streamsize maxZoneListBytes = 4 << 20;
constexpr int timedateTimeoutMs = 2000;

// Only the characters tz database names are made of; no empty, "." or ".." parts, so a name
// can never leave the zone directory.
bool looksLikeZoneName(const std::string& name) {
    if (name.empty() || name.size() > maxNameLength || name.front() == '/' || name.back() == '/') return false;
    std::size_t start = 0;
    // For "Europe/Berlin" (13 characters) the parts start at 0 and 7, and start = 14 then ends the
    // loop. In "a//b" the second part starts and ends at 2, so it is empty and the name is
    // refused.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '+' || c == '.';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

std::string trim(std::string s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

// A directory, which a name such as "Europe" would reach, fails the first test. A regular file
// must also begin with "TZif", the mark of a compiled zone file. Errors count as "not a zone
// file".
bool isZoneFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in.gcount() == 4 && std::string(magic, 4) == "TZif";
}

}  // namespace

TimeZoneSources TimeZoneSources::system() {
    TimeZoneSources s;
    if (const char* tz = std::getenv("TZ")) s.tzVariable = tz;
    // An empty TZDIR is ignored; it would otherwise turn the zone directory into a path relative
    // to the current directory.
    if (const char* dir = std::getenv("TZDIR"); dir && *dir) s.zoneinfoDir = dir;
    return s;
}

TimeZoneDetector::TimeZoneDetector(TimeZoneSources sources) : sources_(std::move(sources)) {
    // The compact source of the tz database lists every zone ("Z name ...") and link
    // ("L target name"); with it, a name is known only when the database itself names it.
    std::ifstream in(sources_.zoneinfoDir / "tzdata.zi");
    if (!in) return;
    std::string line;
    std::streamsize read = 0;
    // The added 1 counts the newline that getline drops. A line that would pass the limit is not
    // used.
    while (std::getline(in, line) && (read += static_cast<std::streamsize>(line.size()) + 1) <= maxZoneListBytes) {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        // For a link the new name is the last word: "L Europe/Berlin Europe/Oslo" adds
        // Europe/Oslo.
        if (kind == "Z" && looksLikeZoneName(first)) known_.insert(first);
        else if (kind == "L" && looksLikeZoneName(second)) known_.insert(second);
    }
    // A list that yields no usable name counts as absent, so isKnownZone() looks for zone files
    // instead of refusing every name.
    haveList_ = !known_.empty();
}

bool TimeZoneDetector::isKnownZone(const std::string& name) const {
    // This must come before the name is joined to zoneinfoDir: an absolute name would replace the
    // directory in the join, and ".." would climb out of it.
    if (!looksLikeZoneName(name)) return false;
    if (haveList_) return known_.contains(name);
    // Without the list, a zone file of that name must exist; the links the system keeps there
    // for its own use are not zone names.
    if (name == "localtime" || name == "posixrules" || name == "Factory") return false;
    return isZoneFile(sources_.zoneinfoDir / name);
}

std::optional<std::string> TimeZoneDetector::accept(std::string name) const {
    name = trim(std::move(name));
    if (isKnownZone(name)) return name;
    return std::nullopt;
}

// "/usr/share/zoneinfo/Europe/Berlin" (also under posix/ or right/) -> "Europe/Berlin".
std::optional<std::string> TimeZoneDetector::zoneOfPath(const std::string& path) const {
    // The closing slash makes the prefix match whole directory names, so /usr/share/zoneinfo does
    // not match a path under /usr/share/zoneinfo-old.
    std::string dir = sources_.zoneinfoDir.lexically_normal().string();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    std::string rest;
    if (path.rfind(dir, 0) == 0) {
        rest = path.substr(dir.size());
    } else if (auto at = path.rfind("/zoneinfo/"); at != std::string::npos) {
        // The 10 is the length of "/zoneinfo/". This branch takes paths into a tz database kept
        // elsewhere, but accept() still judges the name by the configured one.
        rest = path.substr(at + 10);
    } else {
        return std::nullopt;
    }
    for (const char* variant : {"posix/", "right/"})
        if (rest.rfind(variant, 0) == 0) rest = rest.substr(std::string(variant).size());
    return accept(rest);
}

std::optional<std::string> TimeZoneDetector::fromLocalSources() const {
    if (sources_.tzVariable) {
        std::string tz = *sources_.tzVariable;
        // A leading colon is dropped before the test for a slash, so
        // ":/usr/share/zoneinfo/Europe/Berlin" is treated as a path.
        if (!tz.empty() && tz.front() == ':') tz.erase(0, 1);
        if (!tz.empty() && tz.front() == '/') {
            if (auto zone = zoneOfPath(fs::path(tz).lexically_normal().string())) return zone;
        } else if (auto zone = accept(tz)) {
            return zone;
        }
    }
    std::error_code ec;
    // Only one link is followed, since the zone file may itself be a link and resolving it fully
    // could give another name than the one chosen. If the file is not a link, ec is set and the
    // search moves on.
    fs::path target = fs::read_symlink(sources_.localtimeLink, ec);
    if (!ec) {
        // A relative target counts from the link's directory:
        // "../usr/share/zoneinfo/Europe/Berlin" in /etc becomes /usr/share/zoneinfo/Europe/Berlin
        // once normalised.
        if (target.is_relative()) target = sources_.localtimeLink.parent_path() / target;
        if (auto zone = zoneOfPath(target.lexically_normal().string())) return zone;
    }
    std::ifstream file(sources_.timezoneFile);
    if (file) {
        // 257 bytes, of which up to 256 are read: the longest name accepted plus its newline. Only
        // the first line is used.
        char buffer[maxNameLength + 2] = {};
        file.read(buffer, sizeof buffer - 1);
        std::string text(buffer, static_cast<std::size_t>(file.gcount()));
        if (auto zone = accept(text.substr(0, text.find('\n')))) return zone;
    }
    return std::nullopt;
}

namespace {

// Holds its own copy of the detector, because the bus may answer after the detector that began the
// search is gone.
struct Timedate1Query {
    TimeZoneDetector detector;
    PluginCallback<std::string> done;
};

// Moves the callback out and frees the query before calling it, so callers must not touch the
// query afterwards.
void finishQuery(Timedate1Query* query, PluginResult<std::string> result) {
    auto done = std::move(query->done);
    delete query;
    done(std::move(result));
}

const char* noZone = "The local time zone could not be determined";

void onTimezoneProperty(GObject* source, GAsyncResult* res, gpointer data) {
    auto* query = static_cast<Timedate1Query*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
    if (!reply) {
        std::string why = std::string(noZone) + ": " + (error ? error->message : "no answer");
        g_clear_error(&error);
        finishQuery(query, PluginResult<std::string>::fail(why));
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // The name is copied before the variants that hold it are released. A value of another type
    // leaves it empty, and isKnownZone() refuses that.
    std::string name;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) name = g_variant_get_string(value, nullptr);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    if (query->detector.isKnownZone(name)) {
        finishQuery(query, PluginResult<std::string>::ok(name));
    } else {
        finishQuery(query, PluginResult<std::string>::fail(std::string(noZone) + ": the system names no known zone"));
    }
}

void onSystemBus(GObject*, GAsyncResult* res, gpointer data) {
    auto* query = static_cast<Timedate1Query*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(res, &error);
    if (!bus) {
        std::string why = std::string(noZone) + ": " + (error ? error->message : "no system bus");
        g_clear_error(&error);
        finishQuery(query, PluginResult<std::string>::fail(why));
        return;
    }
    g_dbus_connection_call(bus, "org.freedesktop.timedate1", "/org/freedesktop/timedate1",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.freedesktop.timedate1", "Timezone"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, timedateTimeoutMs, nullptr, onTimezoneProperty, query);
    // The pending call keeps the connection alive by itself, so this reference can go at once.
    g_object_unref(bus);
}

}  // namespace

void TimeZoneDetector::detect(PluginCallback<std::string> done) const {
    if (auto zone = fromLocalSources()) {
        struct Answer {
            std::string zone;
            PluginCallback<std::string> done;
        };
        // The destroy function frees the Answer after the callback has run, or without it if the
        // source is removed first.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* a = static_cast<Answer*>(data);
                a->done(PluginResult<std::string>::ok(a->zone));
                return G_SOURCE_REMOVE;
            },
            new Answer{*zone, std::move(done)}, [](gpointer data) { delete static_cast<Answer*>(data); });
        return;
    }
    auto* query = new Timedate1Query{*this, std::move(done)};
    if (!sources_.askTimedate1) {
        // Even this immediate failure goes through an idle, so the callback does not run inside
        // detect().
        g_idle_add(
            [](gpointer data) -> gboolean {
                finishQuery(static_cast<Timedate1Query*>(data), PluginResult<std::string>::fail(noZone));
                return G_SOURCE_REMOVE;
            },
            query);
        return;
    }
    g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, onSystemBus, query);
}

namespace {
class LocalTimeZoneSource final : public TimeZoneSource {
public:
    explicit LocalTimeZoneSource(TimeZoneSources sources) : sources_(std::move(sources)) {}
    void localTimeZone(PluginCallback<std::string> done) override {
        // Read afresh each time: the user may change the zone while the program runs.
        TimeZoneDetector(sources_).detect(std::move(done));
    }

private:
    TimeZoneSources sources_;
};
}  // namespace

std::shared_ptr<TimeZoneSource> createTimeZoneSource(TimeZoneSources sources) {
    return std::make_shared<LocalTimeZoneSource>(std::move(sources));
}

void registerTimeZonePlugin(PluginRegistrar& registrar) {
    registrar.publish(createTimeZoneSource(TimeZoneSources::system()));
}

}  // namespace ksv
