// Regular expressions for the whole program, on GLib's GRegex (PCRE2, UTF-8). A Regex is
// compiled once (keep it in a function-local static) and is safe to share between threads.
//
// Two things differ from what a pattern written for ASCII text may expect, and the options make
// them explicit:
// - `$` matches only at the very end of the subject (PCRE's default also lets it match before a
//   final line break, so "5m\n" would pass a whole-text check);
// - GLib matches `\d`, `\w` and `\s` by Unicode properties and folds case beyond ASCII (the long
//   s "ſ" matches "s", the Kelvin sign matches "k"). Patterns meant for ASCII spell their
//   classes out ("[0-9]"), and `asciiCaseless` folds only A-Z: the subject's ASCII letters are
//   lowered before matching, so such a pattern must be written in lower case.
// A subject that is not valid UTF-8 (or holds a NUL byte) matches nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GRegex GRegex;

namespace ksv {

class Regex;

// The spans of one match, pointing into the subject: keep the subject alive while using them.
class RegexMatch {
public:
    // The text of a group (0 is the whole match); none when the group took no part in the match.
    std::optional<std::string_view> group(int index) const;
    std::optional<std::string_view> group(std::string_view name) const;
    std::string_view whole() const { return *group(0); }

private:
    friend class Regex;
    RegexMatch(const Regex* re, std::string_view subject) : re_(re), subject_(subject) {}
    const Regex* re_;
    std::string_view subject_;
    std::vector<std::pair<int, int>> spans_;  // byte offsets; -1 for a group that did not take part
};

class Regex {
public:
    struct Options {
        bool asciiCaseless = false;
    };

    // ArgumentError "Invalid regular expression: <GLib's message>" for a pattern that does not compile.
    explicit Regex(std::string_view pattern, Options options);
    explicit Regex(std::string_view pattern) : Regex(pattern, Options{}) {}
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The first match anywhere in the subject.
    std::optional<RegexMatch> search(std::string_view subject) const;
    // A match of the whole subject (the pattern's own anchors decide; this only requires that the
    // first match covers every byte).
    std::optional<RegexMatch> matchWhole(std::string_view subject) const;
    bool matchesWhole(std::string_view subject) const { return matchWhole(subject).has_value(); }

    // The number of a named group, -1 when the pattern has no such name.
    int groupNumber(std::string_view name) const;

private:
    GRegex* re_;
    Options options_;
    int groups_;
};

}  // namespace ksv
