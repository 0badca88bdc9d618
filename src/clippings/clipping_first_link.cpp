/*
 * Finds the first http or https address with one pattern, then cuts closing punctuation off its
 * end with a second.
 */
#include "clippings/clipping_first_link.hpp"

#include "platform/regex.hpp"

namespace ksv {

std::optional<std::string> firstLinkOf(std::string_view text) {
    static const Regex link(R"(https?://\S+)", Regex::Options{.asciiCaseless = true});
    static const Regex trailing("[.,;:!?)\\]}\"'\u3011\uFF09\uFF0C\u3002\uFF1B\uFF1A\uFF01\uFF1F\u3001\u2026]+$");
    const std::optional<RegexMatch> found = link.search(text);
    if (!found) return std::nullopt;
    std::string url(found->whole());
    // The second pattern is anchored at the end, so its match length is what to cut.
    if (const std::optional<RegexMatch> tail = trailing.search(url)) url.resize(url.size() - tail->whole().size());
    if (url.empty()) return std::nullopt;
    return url;
}

}  // namespace ksv
