/*
 * Turns a duration text into signed seconds: signPattern splits off the sign, the patterns of
 * formats are tried in order on the rest, and the named groups of the first usable match are
 * multiplied by their units and summed. "1h30m" gives 1 * 3600 + 30 * 60 = 5400. The patterns
 * share group names, so one loop serves unit and colon forms alike.
 */
#include "model/duration_grammar.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// The separator sits inside the optional group, so a comma or slash is accepted only after a part
// that is present: "3 days, 4 hours" reads, ", 4 hours" does not.
std::string optSep(const std::string& x) { return "(?:" + x + R"(\s*(?:[,/]\s*)?)?)"; }
std::string opt(const std::string& x) { return "(?:" + x + ")?"; }
std::string framed(const std::string& x) { return R"(^\s*)" + x + R"(\s*$)"; }

// The class [0-9.]+ also matches "1..5"; such a number gets through the pattern and is refused
// later by realOf.
const std::string kWeeks = R"((?<weeks>[0-9.]+)\s*(?:w|wks?|weeks?))";
const std::string kDays = R"((?<days>[0-9.]+)\s*(?:d|dys?|days?))";
const std::string kHours = R"((?<hours>[0-9.]+)\s*(?:h|hrs?|hours?))";
const std::string kMins = R"((?<mins>[0-9.]+)\s*(?:m|(mins?)|(minutes?)))";
const std::string kSecs = R"((?<secs>[0-9.]+)\s*(?:s|secs?|seconds?))";
const std::string kColonSecs = R"((?<secs>[0-9]+(?:\.[0-9]+)?))";

const Regex& signPattern() {
    static const Regex re(R"(^\s*(?<sign>[+|-])?\s*(?<unsigned>.*)$)");
    return re;
}

const std::array<Regex, 5>& formats() {
    static const Regex::Options caseless{.asciiCaseless = true};
    // Built on the first call, since the patterns are put together from the strings above, which
    // must be initialised by then.
    static const std::array<Regex, 5> all{
        Regex(framed(optSep(kWeeks) + R"(\s*)" + optSep(kDays) + R"(\s*)" + optSep(kHours) + R"(\s*)" +
                     optSep(kMins) + R"(\s*)" + opt(kSecs)),
              caseless),
        Regex(framed(R"((?<mins>[0-9]+):)" + kColonSecs), caseless),
        Regex(framed(optSep(kWeeks) + R"(\s*)" + optSep(kDays) + R"(\s*(?<hours>[0-9]+):(?<mins>[0-9]+):)" +
                     kColonSecs),
              caseless),
        Regex(framed(R"((?<days>[0-9]+):(?<hours>[0-9]+):(?<mins>[0-9]+):)" + kColonSecs), caseless),
        Regex(framed(":" + kColonSecs), caseless),
    };
    return all;
}

struct Part {
    std::string_view text;
    std::int64_t unitSeconds;
};

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

double realOf(std::string_view s) {
    if (auto v = parseDecimalReal(s)) return *v;
    throw FormatError("Invalid double");
}

}  // namespace

std::optional<double> parseDurationSeconds(std::string_view text) {
    const auto head = signPattern().matchWhole(text);
    if (!head) return std::nullopt;
    const double sign = head->group("sign") == std::optional<std::string_view>("-") ? -1.0 : 1.0;
    const std::string_view rest = *head->group("unsigned");

    static constexpr std::array<std::pair<const char*, std::int64_t>, 5> kUnits{
        {{"weeks", 604800}, {"days", 86400}, {"hours", 3600}, {"mins", 60}, {"secs", 1}}};
    for (const Regex& format : formats()) {
        const auto m = format.matchWhole(rest);
        // All parts of the first pattern are optional, so it matches the empty rest that a lone
        // "-" leaves; that must not count as zero seconds.
        if (!m || m->whole().empty()) continue;
        std::vector<Part> parts;
        for (const auto& [name, seconds] : kUnits) {
            // A pattern names just the units it has: the one for "1:30" knows mins and secs,
            // giving 60 + 30 = 90.
            if (format.groupNumber(name) < 0) continue;
            const auto g = m->group(name);
            if (g && !g->empty()) parts.push_back({*g, seconds});
        }
        if (parts.empty()) continue;

        // Whole numbers add up exactly while they fit 64 bits; otherwise, and whenever a value
        // has a point, the sum is taken in reals (seconds last, as whole numbers read alike).
        const bool allIntegers =
            std::all_of(parts.begin(), parts.end(), [](const Part& p) { return isDigits(p.text); });
        if (allIntegers) {
            std::int64_t sum = 0;
            bool fits = true;
            for (const auto& p : parts) {
                const auto v = parseInteger(p.text);
                std::int64_t term = 0;
                if (!v || __builtin_mul_overflow(*v, p.unitSeconds, &term) || __builtin_add_overflow(sum, term, &sum)) {
                    fits = false;
                    break;
                }
            }
            if (fits) return sign * static_cast<double>(sum);
        }
        // Starts over from the texts, because the integer sum is incomplete once a step has
        // overflowed.
        double sum = 0;
        for (const auto& p : parts) sum += realOf(p.text) * static_cast<double>(p.unitSeconds);
        return sign * sum;
    }
    return std::nullopt;
}

}  // namespace ksv
