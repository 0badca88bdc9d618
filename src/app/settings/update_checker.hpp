// The version line's update check: the distribution server's small version document, asked at
// most once every 24 hours, its answer kept in the preference store. A build without a
// distribution address never asks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/task.hpp"

namespace ksv {

class PreferenceStore;

// The running version: the version line, the update check and the device registration.
inline constexpr std::string_view currentAppVersion = "0.8.27";
inline constexpr std::string_view kVersionDocumentPath = "/kestrova/latest/android-arm64.json";
inline constexpr std::string_view kLastVersionCheckTimeKey = "last_version_check_time";
inline constexpr std::string_view kLastVersionCheckResultKey = "last_version_check_result";

// Negative when `running` is older than `other`, 0 when their first three parts are equal,
// positive when newer; missing parts count as 0. FormatError when a part is not a decimal number.
int compareVersions(std::string_view other, std::string_view running = currentAppVersion);

// The distribution server of the build, empty when none was configured. Development builds
// also take KESTROVA_DISTRIBUTION_URL from the environment, so tests can point it at a server
// of their own.
std::string distributionServerUrl();

// The version document's newer version, or none: for no newer version and for every failure on
// the way (connection, status, a body that is not an object, a version that does not read).
Task<std::optional<std::string>> fetchNewerVersion(std::string serverUrl);

class UpdateChecker {
public:
    using Fetch = std::function<Task<std::optional<std::string>>()>;

    // `fetch` asks the server; by default the build's distribution server, and no server means
    // no check at all.
    explicit UpdateChecker(std::shared_ptr<PreferenceStore> store, Fetch fetch = {});

    // The newer version known now: the stored answer within 24 hours of the last request (by the
    // loop's clock), else a new request whose answer and time are stored. A stored time that
    // does not read, or lies in the future, counts as no earlier request.
    Task<std::optional<std::string>> latestVersion();

private:
    std::shared_ptr<PreferenceStore> store_;
    Fetch fetch_;
};

}  // namespace ksv
