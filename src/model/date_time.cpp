/*
 * Builds, reads and prints points in time by moving between calendar fields and a microsecond
 * count. Numeric fields pass through normalisedWallMicros, which carries overflow into the next
 * unit, while parsed text passes through readIso, which refuses it. A UTC result then goes through
 * the range check of fromEpochMicros, and a local one is handed to localInstant for the zone
 * rules. Printing takes the way back: civil() yields the fields once and the append helpers write
 * them.
 */
#include "model/date_time.hpp"

#include <charconv>
#include <cstdlib>

#include "model/clipped_text.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/hash.hpp"

namespace ksv {

namespace {

// Years any DateTime can reach, with a margin for offsets; keeps wall arithmetic in int64.
constexpr std::int64_t kYearLimit = 275'762;

// Pads with zeros on the left and never cuts: 7 at width 2 gives "07", 12345 at width 4 stays
// whole. The value must not be negative, since a minus sign would count as a digit and land behind
// the zeros; the year helpers therefore write the sign themselves.
void appendPadded(std::string& out, std::int64_t value, int width) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    const int digits = static_cast<int>(end - buf);
    if (digits < width) out.append(static_cast<std::size_t>(width - digits), '0');
    out.append(buf, end);
}

// At least four digits, "-" in front of a negative year.
void appendYear4(std::string& out, std::int64_t year) {
    if (year < 0) out += '-';
    appendPadded(out, year < 0 ? -year : year, 4);
}

// Always a sign and six digits.
void appendYear6(std::string& out, std::int64_t year) {
    out += year < 0 ? '-' : '+';
    appendPadded(out, year < 0 ? -year : year, 6);
}

void appendClock(std::string& out, const CivilDateTime& c) {
    appendPadded(out, c.hour, 2);
    out += ':';
    appendPadded(out, c.minute, 2);
    out += ':';
    appendPadded(out, c.second, 2);
    out += '.';
    appendPadded(out, c.microsecond / 1000, 3);
    // The last three digits appear only when they are not all zero: 123000 microseconds print as
    // ".123", while 5 prints as ".000005".
    if (c.microsecond % 1000 != 0) appendPadded(out, c.microsecond % 1000, 3);
}

void appendDate(std::string& out, const CivilDateTime& c) {
    out += '-';
    appendPadded(out, c.date.month, 2);
    out += '-';
    appendPadded(out, c.date.day, 2);
}

std::int64_t normalisedWallMicros(std::int64_t year, int month, int day, int hour, int minute, int second,
                                  int millisecond, int microsecond) {
    const auto outOfRange = [&] { return ArgumentError("DateTime out of range: year " + std::to_string(year)); };
    if (year > kYearLimit || year < -kYearLimit) throw outOfRange();
    // Months are counted from zero for the carry. Month 0 gives floorDiv(-1, 12) = -1 and floorMod
    // 11, so December of the year before; a division that truncates towards zero would leave the
    // year unchanged.
    const std::int64_t y = year + floorDiv(month - 1, 12);
    const int m = static_cast<int>(floorMod(month - 1, 12)) + 1;
    // Wide arithmetic: a day or hour count far out of its range must give an error, not wrap.
    const __int128 days = static_cast<__int128>(CivilDate{y, m, 1}.toDays()) + day - 1;
    const __int128 us = days * kMicrosPerDay + hour * static_cast<__int128>(3'600'000'000LL) +
                        minute * static_cast<__int128>(60'000'000LL) + second * static_cast<__int128>(kMicrosPerSecond) +
                        millisecond * static_cast<__int128>(1000) + microsecond;
    // A day of margin either way leaves room for the zone offset of a local reading.
    if (us > DateTime::kMaxMicros + kMicrosPerDay || us < -DateTime::kMaxMicros - kMicrosPerDay) throw outOfRange();
    return static_cast<std::int64_t>(us);
}

// A cursor over the text that moves forward only. A take or number call that fails leaves the
// position where it was, so the caller can try another form at the same place.
class IsoReader {
public:
    explicit IsoReader(std::string_view s) : s_(s) {}

    bool atEnd() const { return i_ == s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool takeAny(std::string_view set, char& which) {
        if (i_ < s_.size() && set.find(s_[i_]) != std::string_view::npos) return which = s_[i_++], true;
        return false;
    }
    // Gives the length of the whole digit run without consuming it. Callers compare it with the
    // width they want, because number(n) alone would accept a longer run and leave the rest
    // behind.
    std::size_t digitsAhead() const {
        std::size_t n = 0;
        while (i_ + n < s_.size() && s_[i_ + n] >= '0' && s_[i_ + n] <= '9') ++n;
        return n;
    }
    // Exactly n digits.
    bool number(std::size_t n, std::int64_t& out) {
        if (digitsAhead() < n) return false;
        out = 0;
        for (std::size_t k = 0; k < n; ++k) out = out * 10 + (s_[i_++] - '0');
        return true;
    }
    bool number(std::size_t n, int& out) {
        std::int64_t v;
        if (!number(n, v)) return false;
        out = static_cast<int>(v);
        return true;
    }
    void skip(std::size_t n) { i_ += n; }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

struct ParsedIso {
    CivilDateTime wall;
    bool utc = false;
    // How far the wall time runs ahead of UTC; tryParse uses it only when utc is set.
    std::int64_t offsetSeconds = 0;
};

std::optional<ParsedIso> readIso(std::string_view text) {
    if (text.size() > 64) return std::nullopt;
    IsoReader r(text);
    ParsedIso p;
    char sign = 0;
    std::int64_t year = 0;
    // A signed year needs six digits, except that "-" also allows four. "+2024" is refused, and so
    // is an unsigned year of five digits.
    if (r.takeAny("+-", sign)) {
        const std::size_t n = r.digitsAhead();
        if (!(n == 6 || (n == 4 && sign == '-')) || !r.number(n, year)) return std::nullopt;
        if (sign == '-') year = -year;
    } else if (r.digitsAhead() != 4 || !r.number(4, year)) {
        return std::nullopt;
    }
    p.wall.date.year = year;
    if (!r.take('-') || r.digitsAhead() != 2 || !r.number(2, p.wall.date.month)) return std::nullopt;
    if (!r.take('-') || r.digitsAhead() != 2 || !r.number(2, p.wall.date.day)) return std::nullopt;
    char sep = 0;
    if (!r.atEnd()) {
        // Once anything follows the date, hour and minute are required; a bare trailing "T" is
        // refused. Seconds, fraction and zone stay optional, so "2024-05-06T09:30Z" reads.
        if (!r.takeAny("Tt ", sep)) return std::nullopt;
        if (r.digitsAhead() != 2 || !r.number(2, p.wall.hour)) return std::nullopt;
        if (!r.take(':') || r.digitsAhead() != 2 || !r.number(2, p.wall.minute)) return std::nullopt;
        if (r.take(':')) {
            if (r.digitsAhead() != 2 || !r.number(2, p.wall.second)) return std::nullopt;
            char point = 0;
            if (r.takeAny(".,", point)) {
                const std::size_t n = r.digitsAhead();
                if (n == 0) return std::nullopt;
                int fraction = 0;
                // The fraction is scaled to microseconds: ".5" reads 5 and is multiplied by ten
                // five times to 500000. For ".1234567" six digits give 123456, and the seventh is
                // skipped so that the zone can be read next.
                const std::size_t used = n < 6 ? n : 6;
                r.number(used, fraction);
                for (std::size_t k = used; k < 6; ++k) fraction *= 10;
                r.skip(n - used);
                p.wall.microsecond = fraction;
            }
        }
        char zone = 0;
        if (r.takeAny("Zz", zone)) {
            p.utc = true;
        } else if (r.takeAny("+-", zone)) {
            int oh = 0, om = 0;
            // Accepts "+05", "+0530" and "+05:30". With "+053" the single digit left over is not
            // consumed here and makes the atEnd check below refuse the text.
            if (r.digitsAhead() < 2 || !r.number(2, oh)) return std::nullopt;
            if (r.take(':')) {
                if (r.digitsAhead() != 2 || !r.number(2, om)) return std::nullopt;
            } else if (r.digitsAhead() == 2) {
                r.number(2, om);
            }
            if (oh > 23 || om > 59) return std::nullopt;
            p.utc = true;
            // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800
            // seconds.
            p.offsetSeconds = (zone == '-' ? -1 : 1) * (oh * 3600LL + om * 60LL);
        }
        if (!r.atEnd()) return std::nullopt;
    }
    const auto& w = p.wall;
    // Upper bounds are enough for the clock fields, since they were read from digits alone and
    // cannot be negative. A leap second written as 60 is refused.
    if (!w.date.isValid() || w.hour > 23 || w.minute > 59 || w.second > 59) return std::nullopt;
    return p;
}

}  // namespace

DateTime DateTime::fromEpochMicros(std::int64_t us, bool utc) {
    if (us > kMaxMicros || us < -kMaxMicros) throw ArgumentError("DateTime out of range: " + std::to_string(us));
    return DateTime(us, utc);
}

DateTime DateTime::fromEpochMillis(std::int64_t ms, bool utc) {
    // The limit is compared in milliseconds, before the multiplication, because ms * 1000 could
    // overflow for a large argument.
    if (ms > kMaxMicros / 1000 || ms < -kMaxMicros / 1000)
        throw ArgumentError("DateTime out of range: " + std::to_string(ms) + " ms");
    return DateTime(ms * 1000, utc);
}

DateTime DateTime::fromWallTime(WallTime t, bool utc) { return fromEpochMicros(t.time_since_epoch().count(), utc); }

DateTime DateTime::now() { return fromWallTime(EventLoop::instance().now()); }

DateTime DateTime::utc(std::int64_t year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
    return fromEpochMicros(normalisedWallMicros(year, month, day, hour, minute, second, millisecond, microsecond), true);
}

DateTime DateTime::local(std::int64_t year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    const std::int64_t wall = normalisedWallMicros(year, month, day, hour, minute, second, millisecond, microsecond);
    // Normalising first and splitting the count again means localInstant receives carried fields,
    // such as 10:00 for 9 hours and 60 minutes.
    return localInstant(CivilDateTime::fromWallMicros(wall));
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
    auto p = readIso(text);
    if (!p) return std::nullopt;
    try {
        if (!p->utc) return localInstant(p->wall);
        // The offset is subtracted to reach UTC: "09:30+02:00" becomes 07:30 UTC. The offset
        // itself is not kept in the value.
        const std::int64_t us = checkedWallMicros(p->wall) - p->offsetSeconds * kMicrosPerSecond;
        return fromEpochMicros(us, true);
    } catch (const ArgumentError&) {
        // A well-formed text whose instant lies out of range ends here as no value, so parse
        // reports it as a FormatError too.
        return std::nullopt;
    }
}

DateTime DateTime::parse(std::string_view text) {
    if (auto t = tryParse(text)) return *t;
    throw FormatError("Invalid date format: " + clippedText(text));
}

// The field accessors of the class each call this again, so code that needs several fields should
// take one result and read them from it.
CivilDateTime DateTime::civil() const {
    return utc_ ? CivilDateTime::fromWallMicros(us_) : localCivil(us_);
}

DateTime DateTime::add(Duration d) const {
    std::int64_t us;
    // The sum is checked for overflow first; a wrapped sum could fall back inside the range that
    // fromEpochMicros accepts.
    if (__builtin_add_overflow(us_, d.count(), &us)) throw ArgumentError("DateTime out of range after adding a duration");
    return fromEpochMicros(us, utc_);
}

std::string DateTime::toIso8601() const {
    const CivilDateTime c = civil();
    std::string out;
    out.reserve(32);
    // The two year forms match what readIso takes: -44 prints as "-0044" and 10000 as "+010000".
    if (c.date.year >= -9999 && c.date.year <= 9999)
        appendYear4(out, c.date.year);
    else
        appendYear6(out, c.date.year);
    appendDate(out, c);
    out += 'T';
    appendClock(out, c);
    // A local value carries no zone mark, so reading its text back depends on the local zone in
    // force at that time.
    if (utc_) out += 'Z';
    return out;
}

std::string DateTime::toString() const {
    const CivilDateTime c = civil();
    std::string out;
    out.reserve(32);
    // Uses the short year form for every year. From 10000 on this prints five digits without a
    // sign, which parse does not read.
    appendYear4(out, c.date.year);
    appendDate(out, c);
    out += ' ';
    appendClock(out, c);
    if (utc_) out += 'Z';
    return out;
}

// The flag is mixed in to match equality, which also compares it.
std::size_t DateTime::hash() const { return combineHashes({std::hash<std::int64_t>{}(us_), utc_ ? 1u : 0u}); }

// The strict counterpart of normalisedWallMicros: month 13 or minute 60 throws instead of
// carrying. The year is tested first, which keeps toWallMicros within 64 bits.
std::int64_t DateTime::checkedWallMicros(const CivilDateTime& w) {
    if (w.date.year > kYearLimit || w.date.year < -kYearLimit)
        throw ArgumentError("DateTime out of range: year " + std::to_string(w.date.year));
    if (!w.date.isValid() || w.hour < 0 || w.hour > 23 || w.minute < 0 || w.minute > 59 || w.second < 0 ||
        w.second > 59 || w.microsecond < 0 || w.microsecond > 999'999)
        throw ArgumentError("Invalid date-time fields");
    return w.toWallMicros();
}

}  // namespace ksv
