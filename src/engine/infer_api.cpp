/*
 * Turns a list of plans and a range of calendar days into one inference request and puts the
 * answer back against the plans by position. The request coroutine only works out the range and
 * keeps the last day of what post returns; post does the sending and decoding. It splits off the
 * plans without triggers, then rebuilds each day so that state i belongs to plan i of the caller's
 * list. Days are decoded in order, since a plan deleted on one day is expected to be absent from
 * the next. A mismatch in day count, date or state count fails the whole call.
 */
#include "engine/infer_api.hpp"

#include <cstdio>
#include <cstdlib>

#include "engine/api_failure.hpp"
#include "model/json_read.hpp"
#include "platform/async.hpp"
#include "platform/bearer_auth.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "platform/service_url.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Many plans over many days make a long answer; anything beyond this is no answer of the service.
constexpr std::size_t kMaxAnswerBytes = 32u << 20;

std::string endpointOf(const std::string& url) {
    return serviceEndpointUrl(url, InferApi::kPath, "inference server");
}

// The date at the start of a day text ("2026-03-05", "2026-03-05T00:00:00+08:00"), when it has one.
std::optional<CivilDate> leadingDate(const std::string& text) {
    // The length test comes first so that the fixed positions read below exist. Only digits are
    // checked, not ranges: "2026-13-05" yields month 13, which then fails the comparison with the
    // expected day.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto num = [&](std::size_t from, std::size_t n) { return std::atoi(text.substr(from, n).c_str()); };
    return CivilDate{num(0, 4), num(5, 2), num(8, 2)};
}

std::string dateText(const CivilDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
    return buf;
}

}  // namespace

// Held through a shared_ptr that each coroutine copies, so configuration, tokens and HTTP client
// outlive the InferApi object while a request runs.
struct InferApi::State {
    explicit State(InferApiConfig c) : config(std::move(c)), endpoint(endpointOf(config.baseUrl)) {
        if (config.timezone && config.timezone->empty()) config.timezone.reset();
        // An unknown zone name does not fail construction; zone stays empty and requireZone throws
        // when a zone is first needed.
        if (config.timezone) zone = ZoneTime::find(*config.timezone);
        http.addInterceptor(auth.interceptor());
    }

    ZoneTime requireZone() const {
        if (!config.timezone) return ZoneTime::local();
        if (!zone) throw ArgumentError("Unknown time zone: " + *config.timezone);
        return *zone;
    }

    // Declaration order matters here: endpoint and auth are initialised from config, so config
    // must stay first.
    InferApiConfig config;
    std::string endpoint;
    std::optional<ZoneTime> zone;
    // Declared before http, so it is destroyed after the client that holds its interceptor.
    BearerAuth auth{BearerAuthOptions{.accessToken = config.accessToken, .refreshToken = config.refreshToken}};
    HttpClient http;
};

namespace {

// The same wall time `n` calendar days later.
DateTime plusCalendarDays(const DateTime& t, std::int64_t n, const ZoneTime& zone) {
    // Days are added to the wall reading, not as 24-hour steps, so 08:00 stays 08:00 across a
    // daylight-saving change.
    CivilDateTime wall = zone.toCivil(t);
    wall.date = wall.date.plusDays(n);
    return zone.toInstant(wall);
}

Json requestBody(const InferApi::State& s, const std::vector<InferRequestPlan>& sent, int days, const DateTime& start,
                 const ZoneTime& zone) {
    Json body = Json::object();
    body["version"] = s.config.apiVersion;
    Json plans = Json::array();
    // The order of this array is the only link between a plan and its state in the answer, which
    // post matches by position.
    for (const auto& p : sent) plans.push_back(p.toJson());
    body["plans"] = std::move(plans);
    body["refer"] = Json::object();
    Json range = Json::object();
    range["start_from"] = zone == ZoneTime::utc() ? start.toUtc().toIso8601() : offsetIsoText(start, zone);
    range["last_for_days"] = days;
    body["range"] = std::move(range);
    body["timezone"] = s.config.timezone ? Json(*s.config.timezone) : Json(nullptr);
    body["location"] =
        s.config.location ? Json::array({s.config.location->first, s.config.location->second}) : Json(nullptr);
    body["with_states"] = true;
    body["assemble_tasks"] = false;
    body["depict_tasks"] = false;
    body["with_table"] = true;
    return body;
}

// The parameters are taken by value because a coroutine can outlive the caller's arguments; the
// copied handle keeps State alive across the await.
Task<std::vector<NewState>> post(std::shared_ptr<InferApi::State> s, std::vector<InferRequestPlan> plans, int days,
                                 DateTime start) {
    if (days < 1 || days > InferApi::kMaxDays)
        throw ArgumentError("An inference request covers 1 to " + std::to_string(InferApi::kMaxDays) + " days, not " +
                            std::to_string(days));
    const ZoneTime zone = s->requireZone();
    const CivilDate firstDate = zone.dateOf(start);

    // Marks the plans answered here instead of by the service. For plans A (no trigger), B and C,
    // local is {true, false, false} and sent is {B, C}.
    std::vector<bool> local(plans.size());
    std::vector<InferRequestPlan> sent;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        local[i] = plans[i].trigger.empty();
        if (!local[i]) sent.push_back(plans[i]);
    }

    std::vector<NewState> out;
    out.reserve(static_cast<std::size_t>(days));
    // With nothing to ask, the days are built without a network call: default states for all plans
    // and no tables.
    if (sent.empty()) {
        for (int j = 0; j < days; ++j)
            out.push_back(NewState{offsetIsoText(plusCalendarDays(start, j, zone), zone),
                                   std::vector<PlanState>(plans.size()), std::nullopt});
        co_return out;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = s->endpoint;
    // The replace handler turns invalid UTF-8 in a plan's text into U+FFFD; the default handler
    // would throw and fail the request.
    request.setBody(requestBody(*s, sent, days, start, zone).dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json");
    request.connectTimeout = s->config.connectTimeout;
    request.totalTimeout = s->config.totalTimeout;
    request.maxBodyBytes = kMaxAnswerBytes;

    HttpResponse response;
    try {
        response = co_await s->http.send(std::move(request));
    } catch (const HttpError& e) {
        throw ApiFailure::fromHttpError(e);
    }

    const Json answer = parseJsonBounded(response.body);
    if (!answer.is_array()) throwJsonType("answer", "a list", answer);
    // This equality also keeps the index j in the loop below inside the answer.
    if (answer.size() != static_cast<std::size_t>(days))
        throw ApiFailure("The inference service answered " + std::to_string(answer.size()) + " days for " +
                             std::to_string(days) + " requested",
                         response.status);

    for (int j = 0; j < days; ++j) {
        NewState day = NewState::fromJson(answer[static_cast<std::size_t>(j)]);
        // For a start on 2026-03-05, index 2 must be 2026-03-07. A date text that does not begin
        // with a full date is accepted by position alone.
        const CivilDate expected = firstDate.plusDays(j);
        if (auto named = leadingDate(day.date); named && *named != expected)
            throw ApiFailure("The inference service answered the day " + day.date.substr(0, 10) + " in place of " +
                                 dateText(expected),
                             response.status);

        NewState result{day.date, {}, day.tables};
        result.planStates.reserve(plans.size());
        // next walks the service's states while i walks the caller's plans. With A local, B
        // deleted on the first day and C live, the second day's answer should hold one state: A
        // and B are filled in here, C takes index 0 and wanted ends at 1.
        std::size_t next = 0;
        std::size_t wanted = 0;
        for (std::size_t i = 0; i < plans.size(); ++i) {
            if (local[i]) {
                result.planStates.emplace_back();
            } else if (j > 0 && out.back().planStates[i].markedDeleted()) {
                // The flag is set again on the filled-in state because the following day looks
                // only at the day before it; without it the deletion would be forgotten after one
                // day.
                PlanState deleted;
                deleted.needDel = true;
                result.planStates.push_back(std::move(deleted));
            } else {
                ++wanted;
                // A short answer leaves result with too few states here, but the count check after
                // the loop throws before it reaches out. That is why out.back() can be indexed by
                // i on later days.
                if (next < day.planStates.size()) result.planStates.push_back(day.planStates[next]);
                ++next;
            }
        }
        // One state per plan asked about, no fewer and no more: anything else would pin states
        // on the wrong plans.
        if (day.planStates.size() != wanted)
            throw FormatError("The inference service gave " + std::to_string(day.planStates.size()) +
                              " plan states for " + std::to_string(wanted) + " plans on " + day.date);
        out.push_back(std::move(result));
    }
    co_return out;
}

Task<NewState> request(std::shared_ptr<InferApi::State> s, std::vector<InferRequestPlan> plans, DateTime start,
                       CivilDate date) {
    const ZoneTime zone = s->requireZone();
    const CivilDate startDate = zone.dateOf(start);
    int days = 1;
    if (startDate > date) {
        // Nothing before the target date is wanted, and the target date's own states are.
        start = zone.startOfDay(date);
    } else {
        // Both ends count: a start on 5 March and a date of 7 March give 3 days. The limit is
        // tested on the 64-bit value, before it is narrowed to int.
        const std::int64_t span = date.toDays() - startDate.toDays() + 1;
        if (span > InferApi::kMaxDays)
            throw ArgumentError("An inference request covers 1 to " + std::to_string(InferApi::kMaxDays) +
                                " days, not " + std::to_string(span));
        days = static_cast<int>(span);
    }
    std::vector<NewState> list = co_await post(s, std::move(plans), days, start);
    if (list.empty()) co_return NewState{offsetIsoText(zone.startOfDay(date), zone), {}, std::nullopt};
    co_return std::move(list.back());
}

}  // namespace

InferApi::InferApi(InferApiConfig config) : s_(std::make_shared<State>(std::move(config))) {}

// A plain function, not a coroutine: it hands a copy of s_ to one, so the running task does not
// depend on this object.
Task<NewState> InferApi::requestInferState(std::vector<InferRequestPlan> plans, DateTime start, CivilDate date) const {
    return request(s_, std::move(plans), start, date);
}

Task<std::vector<NewState>> InferApi::postInferState(std::vector<InferRequestPlan> plans, int days,
                                                     DateTime start) const {
    return post(s_, std::move(plans), days, start);
}

const std::string& InferApi::endpoint() const { return s_->endpoint; }
const InferApiConfig& InferApi::config() const { return s_->config; }
ZoneTime InferApi::zone() const { return s_->requireZone(); }
Duration InferApi::refreshBackoff() const { return s_->auth.backoff(); }

std::string offsetIsoText(const DateTime& instant, const ZoneTime& zone) {
    const CivilDateTime wall = zone.toCivil(instant);
    // The wall fields are passed off as UTC only to borrow the ISO formatter; the text is then cut
    // at the fraction and the real offset appended.
    std::string text = DateTime::utc(wall.date.year, wall.date.month, wall.date.day, wall.hour, wall.minute, wall.second)
                           .toIso8601();
    text = text.substr(0, text.find('.'));
    // The offset is the one in force at the instant itself, so dates on either side of a clock
    // change can get different suffixes.
    const std::int64_t offset = zone.offsetSecondsAt(instant);
    // The sign is split off so that hours and minutes are both taken from a positive number:
    // -12600 seconds gives 3 hours and 210 % 60 = 30 minutes, written "-03:30".
    const std::int64_t magnitude = offset < 0 ? -offset : offset;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", offset < 0 ? '-' : '+', static_cast<long long>(magnitude / 3600),
                  static_cast<long long>(magnitude / 60 % 60));
    return text + buf;
}

}  // namespace ksv
