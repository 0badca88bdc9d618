/*
 * Computes integer sort keys and flags results too tight to use, so that a caller renumbers the
 * list and asks again; nothing here touches the database. Index-based requests are reduced to a
 * pair of neighbours and answered by one function, with its sums taken in 128 bits. Renumbering
 * draws on a lazy sequence whose keys sit on multiples of a power of two above the start, plus a
 * random even offset.
 */
#include "database/order_keys.hpp"

#include <algorithm>
#include <bit>
#include <mutex>
#include <random>
#include <string>

#include "platform/errors.hpp"

namespace ksv {

namespace {

using Wide = __int128;

// Truncating division by 2, computed wide so that sums of large keys cannot overflow.
std::int64_t half(Wide sum) { return static_cast<std::int64_t>(sum / 2); }

// The engine changes with each draw and is shared by all threads, so the lock covers it; both 0
// and bound can come out.
std::int64_t drawBelowOrAt(std::int64_t bound) {
    static std::mutex m;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(m);
    return std::uniform_int_distribution<std::int64_t>(0, bound)(engine);
}

}  // namespace

OrderKey orderKeyBetween(std::optional<std::int64_t> prev, std::optional<std::int64_t> next,
                         std::optional<std::int64_t> start) {
    if (!prev && !next) throw ArgumentError("invalid position");
    if (prev && next) {
        // Between 10 and 14 the key is 12 and fits; between 10 and 13 it is 11, a gap of 1, so
        // renumber is set.
        const std::int64_t key = half(Wide{*prev} + *next);
        const bool between = *prev < key && key < *next;
        return {key, Wide{key} - *prev < kOrderMinimumGap || !between};
    }
    if (prev) {
        const Wide appended = Wide{*prev} + kOrderAppendStep;
        // Within 1024 of the ceiling the key goes halfway to it instead, so appends close in until
        // the gap falls below 2.
        const std::int64_t key =
            appended < kOrderKeyCeiling ? static_cast<std::int64_t>(appended) : half(Wide{*prev} + kOrderKeyCeiling);
        return {key, Wide{key} - *prev < kOrderMinimumGap};
    }
    const std::int64_t lo = start.value_or(0);
    if (lo < *next) {
        const std::int64_t key = half(Wide{lo} + *next);
        return {key, key < kOrderMinimumGap || key >= *next};
    }
    // The list lies at or below the base: the key goes above the base, which puts it after the
    // member it should precede, so the list must be renumbered.
    const std::int64_t key = static_cast<std::int64_t>(std::min<Wide>(Wide{lo} + 2, INT64_MAX));
    return {key, true};
}

OrderKey orderKeyForIndex(std::span<const std::int64_t> keys, std::size_t index, std::optional<std::int64_t> start) {
    if (keys.empty()) throw ArgumentError("invalid position");
    if (index > keys.size()) throw ArgumentError("index out of range: " + std::to_string(index));
    std::optional<std::int64_t> prev, next;
    if (index >= 1) prev = keys[index - 1];
    if (index < keys.size()) next = keys[index];
    return orderKeyBetween(prev, next, start);
}

SeqSpread::SeqSpread(std::int64_t count, std::int64_t jitter, std::int64_t start)
    : count_(count > 0 && jitter >= 0 ? count : 0), start_(start), evenJitter_(jitter & ~std::int64_t{1}) {}

std::int64_t SeqSpread::keyAt(std::int64_t k) const {
    const std::int64_t d = kOrderSpreadSpan / (count_ + 1);
    if (d == 0) throw ArgumentError("count too large: " + std::to_string(count_));
    // The largest power of two not above d: a count of 2 gives d = 715827882 and a step of 2^29.
    const std::int64_t step = std::int64_t{1} << (std::bit_width(static_cast<std::uint64_t>(d)) - 1);
    const std::int64_t bound = step > 4 ? std::min(evenJitter_, step - 4) : 0;
    const std::int64_t base = start_ + k * step;
    if (evenJitter_ == 0 || bound < 2) return base;
    // bound + 1 even offsets from -bound to bound, one drawn per key.
    return base - bound + 2 * drawBelowOrAt(bound);
}

std::vector<std::int64_t> SeqSpread::toVector() const {
    std::vector<std::int64_t> out;
    // Capped so that a huge count does not reserve memory before keyAt rejects it.
    out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count_, 1 << 20)));
    for (auto it = begin(); it != end(); ++it) out.push_back(*it);
    return out;
}

SeqSpread spreadSeqs(std::int64_t count, std::int64_t jitter, std::int64_t start) {
    return SeqSpread(count, jitter, start);
}

}  // namespace ksv
