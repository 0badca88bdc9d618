/*
 * Finds out whether a newer version is offered, asking the server at most about once a day.
 * latestVersion answers from the preference store while the last check is recent; otherwise it
 * runs the fetch function and stores the time and the result. The default fetch downloads a small
 * JSON document and compares its version with the running one. A failed download or a malformed
 * document is logged and counts as nothing found.
 */
#include "app/settings/update_checker.hpp"

#include <cstdlib>
#include <vector>

#include "model/date_time.hpp"
#include "platform/errors.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "app/settings/product_links.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

// Splits at the dots and reads each part as an integer: "1.12.3" gives 1, 12 and 3. An empty part,
// as in "1..2", "1." or an empty text, throws FormatError.
std::vector<std::int64_t> updateCheckVersionParts(std::string_view text) {
    std::vector<std::int64_t> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto value = parseInteger(part);
        // A sign is no part of a version ("0.-1" is not one).
        if (!value || part.empty() || part.front() == '+' || part.front() == '-')
            throw FormatError("Invalid version: " + std::string(text));
        parts.push_back(*value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// The document is a few bytes; anything larger is not one.
constexpr std::size_t kVersionDocumentMaxBytes = 64 * 1024;

}  // namespace

// Returns -1 when the running version is older than the other, 1 when it is newer and 0 when they
// are equal. Parts compare as numbers: running 1.9.5 against 1.10.0 gives -1, because 9 is less
// than 10.
int compareVersions(std::string_view other, std::string_view running) {
    const auto mine = updateCheckVersionParts(running);
    const auto theirs = updateCheckVersionParts(other);
    for (std::size_t i = 0; i < 3; ++i) {
        // Missing parts count as 0, so "2.1" equals "2.1.0". A fourth part must still be a number
        // but does not affect the result.
        const std::int64_t a = i < mine.size() ? mine[i] : 0;
        const std::int64_t b = i < theirs.size() ? theirs[i] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

std::string distributionServerUrl() {
#if KSV_DEVELOPMENT_BUILD
    // A variable that is set but empty counts as unset and falls through to the product link.
    if (const char* url = std::getenv("KESTROVA_DISTRIBUTION_URL"); url && *url) return url;
#endif
    return productLinks().distribution;
}

Task<std::optional<std::string>> fetchNewerVersion(std::string serverUrl) {
    if (serverUrl.empty()) co_return std::nullopt;
    try {
        while (!serverUrl.empty() && serverUrl.back() == '/') serverUrl.pop_back();
        HttpClient client;
        HttpRequest request = HttpRequest::get(serverUrl + std::string(kVersionDocumentPath));
        // Set before sending, so the limit applies to this request's answer.
        request.maxBodyBytes = kVersionDocumentMaxBytes;
        HttpResponse response = co_await client.send(std::move(request));
        nlohmann::json document = response.json();
        if (!document.is_object()) throw FormatError("The version document is not an object");
        const auto version = document.find("version");
        if (version == document.end() || !version->is_string()) throw FormatError("The version document has no version");
        // The url may be missing or null, but any other type rejects the whole document, even
        // though only the version is returned.
        if (auto url = document.find("url"); url != document.end() && !url->is_null() && !url->is_string())
            throw FormatError("The version document's url is not a text");
        const std::string found = version->get<std::string>();
        // An equal or older version falls through to the empty result at the end.
        if (compareVersions(found) < 0) co_return found;
    } catch (const std::exception& e) {
        Logger::instance().info(std::string("Update check found nothing: ") + e.what());
    }
    co_return std::nullopt;
}

UpdateChecker::UpdateChecker(std::shared_ptr<PreferenceStore> store, Fetch fetch)
    : store_(std::move(store)), fetch_(std::move(fetch)) {
    // A fetch passed in is kept. Without one and without a server address fetch_ stays empty, and
    // latestVersion then returns nothing.
    if (!fetch_) {
        std::string server = distributionServerUrl();
        if (!server.empty()) fetch_ = [server] { return fetchNewerVersion(server); };
    }
}

Task<std::optional<std::string>> UpdateChecker::latestVersion() {
    if (!fetch_ || !store_) co_return std::nullopt;
    // Taken before the fetch, so the stored time is when the check began, not when the answer
    // came.
    const DateTime now = DateTime::now();
    if (auto stored = store_->getString(kLastVersionCheckTimeKey)) {
        std::optional<DateTime> last;
        try {
            last = DateTime::tryParse(*stored);
        } catch (const std::exception&) {
        }
        // An unreadable time is treated like a missing one: the check runs and overwrites it.
        if (!last) Logger::instance().warning("The last update check time does not read", *stored);
        if (last) {
            // Whole hours, rounded down: 23 h 59 min gives 23 and returns the stored result, while
            // exactly 24 h fetches again.
            const std::int64_t hours =
                (now.microsecondsSinceEpoch() - last->microsecondsSinceEpoch()) / (3600LL * 1000 * 1000);
            // A time in the future (a clock set back) would otherwise silence the check for good.
            if (now.microsecondsSinceEpoch() >= last->microsecondsSinceEpoch() && hours < 24)
                co_return store_->getString(kLastVersionCheckResultKey);
        }
    }
    std::optional<std::string> found = co_await fetch_();
    (void)store_->setString(kLastVersionCheckTimeKey, now.toLocal().toIso8601());
    // With nothing found the old result is removed, so that the next day's calls do not return an
    // outdated version.
    if (found) (void)store_->setString(kLastVersionCheckResultKey, *found);
    else (void)store_->remove(kLastVersionCheckResultKey);
    co_return found;
}

}  // namespace ksv
