// The HTTP side of the inference client: POST "/infer_state/" on the configured server with the
// plans and a range of days, and the decoding of its per-day answer into NewStates.
//
// Plans without trigger rules are not sent: each gets the default (handled) state at its place
// on every day. The service leaves a plan it marked for deletion out of the following days of the
// range; such a plan stays handled and marked deleted on those days.
//
// Every request has a connect and a total time-out, so a service that hangs becomes an
// ApiFailure. An answer is only used when it holds exactly the requested days, in order: a day
// whose date text starts with YYYY-MM-DD must name the day it stands for. Days are calendar days
// in the configured zone (the local zone when none is set).
//
// Authorisation: each request carries "Bearer <token>" from the access-token function when it
// yields one. A 401 answer refreshes the token (one refresh shared by every request that fails
// meanwhile) and resends the request once with the new token; after a failed refresh no refresh
// is tried for a back-off that doubles from 1 s up to 32 s and is reset by a successful one.
//
// The object is a handle: requests under way keep what they need alive, so dropping the client
// while one runs lets it finish.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/infer_request_plan.hpp"
#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/new_state.hpp"
#include "model/zone_time.hpp"
#include "platform/bearer_auth.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

struct InferApiConfig {
    static constexpr Duration kDefaultConnectTimeout = std::chrono::seconds(10);
    // Inferring a long range of days takes the service a while; still never unbounded.
    static constexpr Duration kDefaultTotalTimeout = std::chrono::seconds(90);

    std::string baseUrl;  // an absolute http or https URL; its path is replaced
    std::string apiVersion;
    std::optional<std::string> timezone;  // an IANA zone name; none: the local zone
    std::optional<std::pair<double, double>> location;  // latitude, longitude
    TokenFunction accessToken{};
    TokenFunction refreshToken{};
    Duration connectTimeout = kDefaultConnectTimeout;
    Duration totalTimeout = kDefaultTotalTimeout;
};

class InferApi {
public:
    static constexpr const char* kPath = "/infer_state/";
    // The longest range one request may ask for.
    static constexpr int kMaxDays = 3660;
    // A token refresh failed: no further refresh before this much time, doubled per failure.
    static constexpr Duration kInitialBackoff = BearerAuth::kInitialBackoff;
    static constexpr Duration kMaxBackoff = BearerAuth::kMaxBackoff;

    // FormatError for a base URL that is not an absolute http or https URL.
    explicit InferApi(InferApiConfig config);

    // The states of `date`: a range from `start` to `date` is asked for, and its last day is
    // the result. A start on a later date than `date` asks for `date` alone, from its midnight.
    Task<NewState> requestInferState(std::vector<InferRequestPlan> plans, DateTime start, CivilDate date) const;
    // One NewState per day of `days` (1..kMaxDays) calendar days from `start`, each with one
    // state per plan in the order given.
    Task<std::vector<NewState>> postInferState(std::vector<InferRequestPlan> plans, int days, DateTime start) const;

    // The URL requests go to.
    const std::string& endpoint() const;
    const InferApiConfig& config() const;
    // The zone days are counted in; ArgumentError "Unknown time zone: <name>" for a configured
    // name the zone data does not know.
    ZoneTime zone() const;
    // The back-off now in force (1 s until a refresh fails).
    Duration refreshBackoff() const;

    struct State;

private:
    std::shared_ptr<State> s_;
};

// The wall time of `instant` in `zone` to the second, then the zone's offset: "+08:00", "-03:30",
// "+00:00".
std::string offsetIsoText(const DateTime& instant, const ZoneTime& zone);

}  // namespace ksv
