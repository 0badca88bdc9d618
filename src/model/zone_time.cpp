#include "model/zone_time.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <date/tz.h>

#include "platform/errors.hpp"

namespace ksv {

namespace {

// Open ends of a period; far outside DateTime's range yet safe to add offsets to.
constexpr std::int64_t kOpenStart = -(std::int64_t{1} << 62);
constexpr std::int64_t kOpenEnd = std::int64_t{1} << 62;
// The span date/tz covers (its years stop at ±32767); outside it the first or last period holds.
constexpr std::int64_t kDateMin = -1096193779200;
constexpr std::int64_t kDateMax = 971890876800;

const char* const kZoneDir = "/usr/share/zoneinfo/";

// A stretch of time with one UTC offset.
struct OffsetPeriod {
    std::int64_t begin;   // seconds since the epoch, inclusive
    std::int64_t end;     // exclusive
    std::int64_t offset;  // seconds east of UTC
};

// The closing rule of a zone file, in the POSIX TZ form ("CET-1CEST,M3.5.0,M10.5.0/3"): a
// standard offset and optionally a DST offset with the two yearly switch dates.
class PosixRule {
public:
    static std::optional<PosixRule> parse(std::string_view s) {
        PosixRule r;
        std::size_t i = 0;
        std::int64_t westOffset = 0;
        if (!readName(s, i) || !readTime(s, i, 24, westOffset)) return std::nullopt;
        r.stdOffset_ = -westOffset;
        if (i == s.size()) return r;
        if (!readName(s, i)) return std::nullopt;
        Dst dst;
        dst.offset = r.stdOffset_ + 3600;
        if (i < s.size() && s[i] != ',') {
            if (!readTime(s, i, 24, westOffset)) return std::nullopt;
            dst.offset = -westOffset;
        }
        // A DST name without switch dates leaves the dates to a system default; zone files never
        // do this, and guessing would be wrong somewhere, so such a rule is not used.
        if (i == s.size() || s[i] != ',') return std::nullopt;
        ++i;
        if (!readDate(s, i, dst.start) || i == s.size() || s[i] != ',') return std::nullopt;
        ++i;
        if (!readDate(s, i, dst.end) || i != s.size()) return std::nullopt;
        r.dst_ = dst;
        return r;
    }

    static PosixRule fixed(std::int64_t offset) {
        PosixRule r;
        r.stdOffset_ = offset;
        return r;
    }

    OffsetPeriod periodAt(std::int64_t t, std::int64_t from) const {
        if (!dst_) return {from, kOpenEnd, stdOffset_};
        const std::int64_t year = CivilDate::fromDays(floorDiv(t, 86400)).year;
        std::vector<std::pair<std::int64_t, std::int64_t>> switches;  // (instant, offset after)
        for (std::int64_t y = year - 1; y <= year + 1; ++y) {
            // A switch happens at a wall time read in the offset in force before it.
            switches.emplace_back(localSeconds(dst_->start, y) - stdOffset_, dst_->offset);
            switches.emplace_back(localSeconds(dst_->end, y) - dst_->offset, stdOffset_);
        }
        std::sort(switches.begin(), switches.end());
        OffsetPeriod p{from, kOpenEnd, stdOffset_};
        for (std::size_t k = 0; k < switches.size(); ++k) {
            if (switches[k].first <= t) {
                p.begin = std::max(switches[k].first, from);
                p.offset = switches[k].second;
                p.end = k + 1 < switches.size() ? switches[k + 1].first : kOpenEnd;
            }
        }
        return p;
    }

private:
    struct Date {
        enum Kind { julianNoLeap, zeroBased, monthWeekDay } kind = monthWeekDay;
        int month = 1, week = 1, weekday = 0, day = 0;
        std::int64_t time = 7200;  // seconds after local midnight; may be negative or > 24 h
    };
    struct Dst {
        std::int64_t offset = 0;
        Date start, end;
    };

    static bool readName(std::string_view s, std::size_t& i) {
        std::size_t begin = i;
        if (i < s.size() && s[i] == '<') {
            std::size_t close = s.find('>', i);
            if (close == std::string_view::npos || close - i < 4) return false;
            i = close + 1;
            return true;
        }
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
        return i - begin >= 3;
    }
    static bool readNumber(std::string_view s, std::size_t& i, int maxDigits, int& out) {
        std::size_t begin = i;
        out = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && static_cast<int>(i - begin) < maxDigits)
            out = out * 10 + (s[i++] - '0');
        return i > begin;
    }
    // [+-]hh[:mm[:ss]], hours up to maxHours.
    static bool readTime(std::string_view s, std::size_t& i, int maxHours, std::int64_t& out) {
        int sign = 1;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
        int h = 0, m = 0, sec = 0;
        if (!readNumber(s, i, 3, h) || h > maxHours) return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!readNumber(s, i, 2, m) || m > 59) return false;
            if (i < s.size() && s[i] == ':') {
                ++i;
                if (!readNumber(s, i, 2, sec) || sec > 59) return false;
            }
        }
        out = sign * (h * 3600LL + m * 60LL + sec);
        return true;
    }
    static bool readDate(std::string_view s, std::size_t& i, Date& d) {
        if (i >= s.size()) return false;
        if (s[i] == 'M') {
            ++i;
            d.kind = Date::monthWeekDay;
            if (!readNumber(s, i, 2, d.month) || d.month < 1 || d.month > 12) return false;
            if (i >= s.size() || s[i++] != '.' || !readNumber(s, i, 1, d.week) || d.week < 1 || d.week > 5) return false;
            if (i >= s.size() || s[i++] != '.' || !readNumber(s, i, 1, d.weekday) || d.weekday > 6) return false;
        } else if (s[i] == 'J') {
            ++i;
            d.kind = Date::julianNoLeap;
            if (!readNumber(s, i, 3, d.day) || d.day < 1 || d.day > 365) return false;
        } else {
            d.kind = Date::zeroBased;
            if (!readNumber(s, i, 3, d.day) || d.day > 365) return false;
        }
        if (i < s.size() && s[i] == '/') {
            ++i;
            if (!readTime(s, i, 167, d.time)) return false;
        }
        return true;
    }
    static std::int64_t localSeconds(const Date& d, std::int64_t year) {
        std::int64_t days = 0;
        switch (d.kind) {
            case Date::monthWeekDay: {
                const CivilDate first{year, d.month, 1};
                const int firstWeekday = first.weekday() % 7;  // 0 for Sunday, as the rule counts
                int day = 1 + (d.weekday - firstWeekday + 7) % 7 + (d.week - 1) * 7;
                while (day > daysInMonth(year, d.month)) day -= 7;
                days = CivilDate{year, d.month, day}.toDays();
                break;
            }
            case Date::julianNoLeap:
                days = CivilDate{year, 1, 1}.toDays() + d.day - 1 + (isLeapYear(year) && d.day >= 60 ? 1 : 0);
                break;
            case Date::zeroBased:
                days = CivilDate{year, 1, 1}.toDays() + d.day;
                break;
        }
        return days * 86400 + d.time;
    }

    std::int64_t stdOffset_ = 0;
    std::optional<Dst> dst_;
};

// The POSIX rule at the end of a version 2+ zone file, if the file has a usable one.
std::optional<PosixRule> readClosingRule(const std::string& zoneName) {
    std::ifstream in(kZoneDir + zoneName, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 8 || size > (1 << 20)) return std::nullopt;
    in.seekg(0);
    std::string data(static_cast<std::size_t>(size), '\0');
    if (!in.read(data.data(), size)) return std::nullopt;
    if (data.compare(0, 4, "TZif") != 0 || data[4] < '2' || data.back() != '\n') return std::nullopt;
    const std::size_t open = data.rfind('\n', data.size() - 2);
    if (open == std::string::npos) return std::nullopt;
    return PosixRule::parse(std::string_view(data).substr(open + 1, data.size() - open - 2));
}

}  // namespace

struct ZoneTime::Zone {
    std::string name;
    const date::time_zone* tz = nullptr;  // none for a zone given only as a POSIX rule
    std::optional<PosixRule> tail;        // continues the zone after its last stored transition
    std::int64_t tailFrom = kOpenStart;

    OffsetPeriod periodAt(std::int64_t t) const {
        if (tail && (!tz || t >= tailFrom)) return tail->periodAt(t, tailFrom);
        const std::int64_t clamped = std::clamp(t, kDateMin, kDateMax - 1);
        const auto info = tz->get_info(date::sys_seconds(std::chrono::seconds(clamped)));
        const std::int64_t begin = info.begin.time_since_epoch().count();
        const std::int64_t end = info.end.time_since_epoch().count();
        return {begin <= kDateMin ? kOpenStart : begin, end >= kDateMax ? kOpenEnd : end, info.offset.count()};
    }

    struct Resolved {
        std::int64_t instantUs;
        bool skipped;            // the wall time falls into a gap
        std::int64_t gapEndUs;   // the first instant after the gap, when skipped
    };

    // A wall time in seconds is tried against the period it would fall in read as UTC and that
    // period's neighbours: offsets are far shorter than the time between two switches.
    Resolved resolve(std::int64_t wallUs) const {
        const std::int64_t wallS = floorDiv(wallUs, kMicrosPerSecond);
        const OffsetPeriod middle = periodAt(wallS);
        std::array<std::optional<OffsetPeriod>, 3> around{
            middle.begin > kOpenStart ? std::optional<OffsetPeriod>(periodAt(middle.begin - 1)) : std::nullopt, middle,
            middle.end < kOpenEnd ? std::optional<OffsetPeriod>(periodAt(middle.end)) : std::nullopt};
        for (const auto& p : around) {
            if (!p) continue;
            const std::int64_t t = wallS - p->offset;
            // The earliest fitting period wins, which is the first occurrence of a repeated time.
            if (t >= p->begin && t < p->end) return {wallUs - p->offset * kMicrosPerSecond, false, 0};
        }
        // In a gap: read the wall time with the offset in force before the switch.
        for (std::size_t k = 0; k + 1 < around.size(); ++k) {
            if (around[k] && around[k + 1] && wallS - around[k]->offset >= around[k]->end &&
                wallS - around[k + 1]->offset < around[k + 1]->begin)
                return {wallUs - around[k]->offset * kMicrosPerSecond, true, around[k]->end * kMicrosPerSecond};
        }
        return {wallUs - middle.offset * kMicrosPerSecond, false, 0};
    }
};

namespace {

std::mutex zonesMutex;

std::map<std::string, std::unique_ptr<ZoneTime::Zone>, std::less<>>& zones() {
    static std::map<std::string, std::unique_ptr<ZoneTime::Zone>, std::less<>> z;
    return z;
}

const ZoneTime::Zone* utcZone() {
    static const ZoneTime::Zone z{"UTC", nullptr, PosixRule::fixed(0), kOpenStart};
    return &z;
}

// Zones are made once and kept for the life of the program, so ZoneTime is a plain pointer.
const ZoneTime::Zone* lookUp(std::string_view name) {
    if (name.empty() || name.size() > 255) return nullptr;
    std::lock_guard lock(zonesMutex);
    auto& all = zones();
    if (auto it = all.find(name); it != all.end()) return it->second.get();
    const date::time_zone* tz = nullptr;
    try {
        tz = date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
    auto z = std::make_unique<ZoneTime::Zone>();
    z->name = std::string(name);
    z->tz = tz;
    z->tail = readClosingRule(tz->name());
    if (z->tail) {
        // The last stored period is open-ended; the closing rule takes over where it begins.
        const auto last = tz->get_info(date::sys_seconds(std::chrono::seconds(kDateMax - 1)));
        z->tailFrom = std::max(last.begin.time_since_epoch().count(), kDateMin);
    }
    return all.emplace(std::string(name), std::move(z)).first->second.get();
}

const ZoneTime::Zone* posixOnly(std::string_view rule) {
    auto parsed = PosixRule::parse(rule);
    if (!parsed) return nullptr;
    std::lock_guard lock(zonesMutex);
    auto& all = zones();
    const std::string key = "posix:" + std::string(rule);
    if (auto it = all.find(key); it != all.end()) return it->second.get();
    auto z = std::make_unique<ZoneTime::Zone>(ZoneTime::Zone{std::string(rule), nullptr, parsed, kOpenStart});
    return all.emplace(key, std::move(z)).first->second.get();
}

const ZoneTime::Zone* systemZone() {
    try {
        if (const auto* z = lookUp(date::current_zone()->name())) return z;
    } catch (const std::exception&) {
    }
    return utcZone();
}

const ZoneTime::Zone* zoneOfTzValue(std::string_view value) {
    if (value.empty()) return utcZone();
    if (value.front() == ':') value.remove_prefix(1);
    if (value.starts_with(kZoneDir)) value.remove_prefix(std::char_traits<char>::length(kZoneDir));
    if (const auto* z = lookUp(value)) return z;
    if (const auto* z = posixOnly(value)) return z;
    return utcZone();
}

}  // namespace

ZoneTime ZoneTime::named(std::string_view name) {
    if (auto z = find(name)) return *z;
    throw ArgumentError("Unknown time zone: " + std::string(name.substr(0, 255)));
}

std::optional<ZoneTime> ZoneTime::find(std::string_view name) {
    if (name == "UTC") return utc();
    if (const auto* z = lookUp(name)) return ZoneTime(z);
    return std::nullopt;
}

ZoneTime ZoneTime::utc() { return ZoneTime(utcZone()); }

ZoneTime ZoneTime::local() {
    // TZ can change while the program runs (tests pin it); the zone is looked up again only
    // when its value differs from the last one seen.
    static std::mutex m;
    static std::optional<std::string> lastValue;
    static bool resolved = false;
    static const Zone* last = nullptr;
    const char* tz = std::getenv("TZ");
    std::optional<std::string> value = tz ? std::optional<std::string>(tz) : std::nullopt;
    {
        std::lock_guard lock(m);
        if (resolved && value == lastValue) return ZoneTime(last);
    }
    const Zone* z = value ? zoneOfTzValue(*value) : systemZone();
    std::lock_guard lock(m);
    lastValue = value;
    last = z;
    resolved = true;
    return ZoneTime(z);
}

const std::string& ZoneTime::name() const { return zone_->name; }

std::int64_t ZoneTime::offsetSecondsAt(const DateTime& instant) const {
    return zone_->periodAt(floorDiv(instant.microsecondsSinceEpoch(), kMicrosPerSecond)).offset;
}

CivilDateTime ZoneTime::toCivil(const DateTime& instant) const {
    return CivilDateTime::fromWallMicros(instant.microsecondsSinceEpoch() + offsetSecondsAt(instant) * kMicrosPerSecond);
}

DateTime ZoneTime::toInstant(const CivilDateTime& wall) const {
    return DateTime::fromEpochMicros(zone_->resolve(DateTime::checkedWallMicros(wall)).instantUs, true);
}

DateTime ZoneTime::startOfDay(const CivilDate& day) const {
    const auto r = zone_->resolve(DateTime::checkedWallMicros(CivilDateTime{day}));
    return DateTime::fromEpochMicros(r.skipped ? r.gapEndUs : r.instantUs, true);
}

DateTime DateTime::localInstant(const CivilDateTime& wall) { return ZoneTime::local().toInstant(wall).toLocal(); }

CivilDateTime DateTime::localCivil(std::int64_t us) { return ZoneTime::local().toCivil(DateTime(us, false)); }

}  // namespace ksv
