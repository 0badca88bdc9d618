/*
 * Compiles a pattern into a GRegex once and answers a search by copying the byte offsets of its
 * groups into a RegexMatch. matchWhole runs search and then tests the span of group 0, while a
 * lookup by name goes back through groupNumber to the compiled pattern. A RegexMatch therefore
 * holds a pointer to its Regex, which must outlive it wherever groups are read by name.
 */
#include "platform/regex.hpp"

#include <glib.h>

#include "platform/errors.hpp"

namespace ksv {

std::optional<std::string_view> RegexMatch::group(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= spans_.size()) return std::nullopt;
    const auto [start, end] = spans_[static_cast<std::size_t>(index)];
    if (start < 0 || end < start) return std::nullopt;
    return subject_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::optional<std::string_view> RegexMatch::group(std::string_view name) const {
    // An unknown name gives -1, which the index overload turns into none.
    return group(re_->groupNumber(name));
}

Regex::Regex(std::string_view pattern, Options options) : options_(options) {
    const std::string p(pattern);
    GError* error = nullptr;
    const auto compile = static_cast<GRegexCompileFlags>(G_REGEX_DOLLAR_ENDONLY | G_REGEX_NEWLINE_ANYCRLF);
    re_ = g_regex_new(p.c_str(), compile, static_cast<GRegexMatchFlags>(0), &error);
    if (!re_) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        throw ArgumentError("Invalid regular expression: " + message);
    }
    groups_ = g_regex_get_capture_count(re_);
}

Regex::~Regex() { g_regex_unref(re_); }

int Regex::groupNumber(std::string_view name) const {
    const std::string n(name);
    return g_regex_get_string_number(re_, n.c_str());
}

std::optional<RegexMatch> Regex::search(std::string_view subject) const {
    // GLib reads a negative length as "NUL-terminated", so the size is bounded before the cast to
    // a signed type. The length must be passed at all because a string_view need not end in a NUL.
    if (subject.size() > static_cast<std::size_t>(G_MAXSSIZE / 2)) return std::nullopt;
    const auto length = static_cast<gssize>(subject.size());
    if (!g_utf8_validate_len(subject.data(), static_cast<gsize>(length), nullptr)) return std::nullopt;

    // Lowering only A-Z keeps every byte offset, so the spans fit the caller's subject as well.
    std::string lowered;
    std::string_view matched = subject;
    if (options_.asciiCaseless) {
        lowered.assign(subject);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        matched = lowered;
    }

    GMatchInfo* info = nullptr;
    GError* error = nullptr;
    const bool found =
        g_regex_match_full(re_, matched.data(), length, 0, static_cast<GRegexMatchFlags>(0), &info, &error);
    if (error) g_error_free(error);
    if (!found) {
        if (info) g_match_info_free(info);
        return std::nullopt;
    }
    // The match refers to the caller's subject, not to the lowered copy, which is destroyed on
    // return. With asciiCaseless, "5M" is matched as "5m" but group(0) still gives "5M".
    RegexMatch m(this, subject);
    m.spans_.reserve(static_cast<std::size_t>(groups_) + 1);
    for (int i = 0; i <= groups_; ++i) {
        gint start = -1, end = -1;
        if (!g_match_info_fetch_pos(info, i, &start, &end)) start = end = -1;
        m.spans_.emplace_back(start, end);
    }
    g_match_info_free(info);
    return m;
}

std::optional<RegexMatch> Regex::matchWhole(std::string_view subject) const {
    auto m = search(subject);
    if (!m) return std::nullopt;
    const auto [start, end] = m->spans_[0];
    // Only the first match is tested: the pattern "a|ab" on "ab" finds "a", whose end is 1 and not
    // 2, so the result is none.
    if (start != 0 || static_cast<std::size_t>(end) != subject.size()) return std::nullopt;
    return m;
}

}  // namespace ksv
