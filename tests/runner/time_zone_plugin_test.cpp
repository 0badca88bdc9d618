// Finding the local zone's name: the order of the sources and the rule that only names the tz
// database holds are answers.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>

#include "plugins/time_zone_plugin.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;

namespace {

// A small tz database: zones and links as the compact source lists them.
fs::path makeZoneinfo(bool withList) {
    fs::path dir = test::freshDir("zoneinfo");
    for (const char* zone : {"Europe/Berlin", "Etc/UTC", "posix/Europe/Berlin", "Asia/Tokyo", "localtime"}) {
        fs::create_directories((dir / zone).parent_path());
        std::ofstream(dir / zone) << "TZif2 not a real zone";
    }
    fs::create_directories(dir / "Asia");
    std::ofstream(dir / "Asia/Fake") << "plain text";
    if (withList) {
        std::ofstream(dir / "tzdata.zi") << "# version test\n"
                                            "R E 1981 ma - Mar lastSu 1u 1 S\n"
                                            "Z Europe/Berlin 0:53:28 - LMT 1893 Ap\n"
                                            "Z Etc/UTC 0 - UTC\n"
                                            "L Europe/Berlin Arctic/Longyearbyen\n"
                                            "L Etc/UTC UTC\n";
    }
    return dir;
}

struct Sources {
    std::optional<std::string> tz;
    std::string link;  // empty: no /etc/localtime link
    std::string timezoneFile;  // empty: no /etc/timezone
};

std::optional<std::string> detect(const fs::path& zoneinfo, const Sources& s) {
    fs::path etc = test::freshDir("etc");
    TimeZoneSources sources;
    sources.tzVariable = s.tz;
    sources.zoneinfoDir = zoneinfo;
    sources.localtimeLink = etc / "localtime";
    sources.timezoneFile = etc / "timezone";
    sources.askTimedate1 = false;
    if (!s.link.empty()) fs::create_symlink(s.link, sources.localtimeLink);
    if (!s.timezoneFile.empty()) std::ofstream(sources.timezoneFile) << s.timezoneFile;
    return TimeZoneDetector(sources).fromLocalSources();
}

}  // namespace

// A source that holds no zone name (a POSIX rule, a path out of the database, a copied file, an
// unknown name) must give way to the next source, never become the program's zone.
TEST(TimeZonePluginTest, SourcesInOrderAndOnlyKnownNames) {
    fs::path zi = makeZoneinfo(true);
    std::string z = zi.string();
    struct Case {
        const char* what;
        Sources sources;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"TZ with a colon", {":Europe/Berlin", z + "/Etc/UTC", "Etc/UTC"}, "Europe/Berlin"},
        {"TZ without a colon", {"Europe/Berlin", {}, {}}, "Europe/Berlin"},
        {"TZ as a path into the database", {":" + z + "/Europe/Berlin", {}, {}}, "Europe/Berlin"},
        {"TZ as a POSIX rule", {"CET-1CEST,M3.5.0,M10.5.0/3", z + "/Etc/UTC", {}}, "Etc/UTC"},
        {"TZ climbing out of the database", {"../../etc/passwd", {}, "Europe/Berlin\n"}, "Europe/Berlin"},
        {"TZ set but empty", {"", z + "/Etc/UTC", {}}, "Etc/UTC"},
        {"link into the posix variant", {std::nullopt, z + "/posix/Europe/Berlin", {}}, "Europe/Berlin"},
        {"link to an unknown zone, file names a link", {std::nullopt, z + "/Asia/Fake", "  Arctic/Longyearbyen \n"},
         "Arctic/Longyearbyen"},
        {"link outside any zone directory", {std::nullopt, "/tmp/somewhere", "UTC"}, "UTC"},
        {"the system's own localtime entry is no zone", {"localtime", {}, "localtime\n"}, std::nullopt},
        {"a file of garbage", {std::nullopt, {}, std::string(5000, 'x')}, std::nullopt},
        {"nothing at all", {std::nullopt, {}, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detect(zi, c.sources), c.expected);
    }
}

// A relative /etc/localtime link is read from the link's own directory.
TEST(TimeZonePluginTest, RelativeLinkIsResolvedFromItsDirectory) {
    fs::path zi = makeZoneinfo(true);
    fs::path etc = test::freshDir("etc");
    TimeZoneSources sources;
    sources.zoneinfoDir = zi;
    sources.localtimeLink = etc / "localtime";
    sources.timezoneFile = etc / "timezone";
    sources.askTimedate1 = false;
    fs::create_symlink(fs::relative(zi / "Europe/Berlin", etc), sources.localtimeLink);
    EXPECT_EQ(TimeZoneDetector(sources).fromLocalSources(), "Europe/Berlin");
}

// Without the database's list of names, a name counts only when a real zone file of that name
// exists; the system's helper entries do not count.
TEST(TimeZonePluginTest, WithoutTheListZoneFilesDecide) {
    TimeZoneSources sources;
    sources.zoneinfoDir = makeZoneinfo(false);
    TimeZoneDetector detector(sources);
    EXPECT_TRUE(detector.isKnownZone("Asia/Tokyo"));
    EXPECT_FALSE(detector.isKnownZone("Asia/Fake"));   // not a zone file
    EXPECT_FALSE(detector.isKnownZone("localtime"));
    EXPECT_FALSE(detector.isKnownZone("Asia/../Asia/Tokyo"));
}

// The installed database: zones and the old names kept as links count, everything else not.
TEST(TimeZonePluginTest, InstalledDatabaseNames) {
    TimeZoneDetector detector(TimeZoneSources{});
    for (const char* name : {"Europe/Berlin", "America/Argentina/Buenos_Aires", "US/Pacific", "UTC", "Etc/GMT+5"})
        EXPECT_TRUE(detector.isKnownZone(name)) << name;
    for (const char* name : {"", "localtime", "posixrules", "Europe/Berlin/", "/Europe/Berlin", "Mars/Olympus",
                             "Europe//Berlin", "Europe/Berlin\n"})
        EXPECT_FALSE(detector.isKnownZone(name)) << name;
}

// The answer comes on the main loop, never inside the call, and a failure says why.
TEST(TimeZonePluginTest, AnswersLaterWithAZoneOrAReason) {
    fs::path zi = makeZoneinfo(true);
    for (std::optional<std::string> tz : {std::optional<std::string>("Europe/Berlin"), std::optional<std::string>("Nowhere")}) {
        TimeZoneSources sources;
        sources.tzVariable = tz;
        sources.zoneinfoDir = zi;
        sources.localtimeLink = zi / "none";
        sources.timezoneFile = zi / "none";
        sources.askTimedate1 = false;
        auto source = createTimeZoneSource(sources);
        std::optional<PluginResult<std::string>> answer;
        source->localTimeZone([&](PluginResult<std::string> r) { answer = std::move(r); });
        EXPECT_FALSE(answer.has_value());
        for (int i = 0; i < 100 && !answer; ++i) g_main_context_iteration(nullptr, FALSE);
        ASSERT_TRUE(answer.has_value());
        if (*tz == "Europe/Berlin") {
            EXPECT_EQ(answer->value, "Europe/Berlin");
        } else {
            EXPECT_FALSE(answer->succeeded());
            EXPECT_EQ(answer->error, "The local time zone could not be determined");
        }
    }
}
