/*
 * Sends the sync service's requests and runs its event stream, over one state object that all
 * copies of the client share. The public methods only forward to free coroutines that hold that
 * state by shared pointer, so a request outlives the handle that began it. Most go through
 * syncCall, which sends, parses and reads the reply or builds a failure record; registration and
 * deletion call syncExchange themselves because they also change the client id. The whole-document
 * look reads a stream under its own deadline. The event loop opens a stream, hands its events to
 * the callbacks and reconnects until the stop flag is set.
 */
#include "sync/sync_api_client.hpp"

#include <glib.h>

#include <utility>

#include "model/json_read.hpp"
#include "platform/async.hpp"
#include "platform/event_loop.hpp"
#include "platform/http_client.hpp"
#include "platform/logger.hpp"
#include "platform/service_url.hpp"
#include "platform/sse_parser.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A whole-database document may be as large as an import accepts.
constexpr JsonLimits kSyncFullTransferLimits{512u << 20, 64, 40'000'000};
// 16 MiB, the cap for ordinary answers. It also divides ordinary from full requests in
// syncExchange, so it must stay below the 512 MiB of a full transfer.
constexpr std::size_t kSyncAnswerBytes = 16u << 20;

// A 2xx answer that is no JSON object: the operation's failure, with this text.
class SyncAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string syncUnreadableText() {
    return tr("The sync service sent an answer that could not be read", "同步服务返回的应答无法读取",
              "同期サービスから読み取れない応答が届きました",
              "El servicio de sincronización envió una respuesta que no se pudo leer");
}

std::string syncJsonText(const SyncJson& value) {
    // Stored texts that are not UTF-8 travel with replacement characters rather than failing.
    return value.dump(-1, ' ', false, SyncJson::error_handler_t::replace);
}

// One path segment made of outside text (a client id from the server): it must not reach another
// path or add a query.
std::string syncPathSegment(const std::string& text) {
    // With no extra characters allowed and UTF-8 not allowed through, separators and non-ASCII
    // bytes are percent-encoded: "a/b?c" becomes "a%2Fb%3Fc". GLib allocates the result, so it is
    // copied before it is freed.
    char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string out = e;
    g_free(e);
    return out;
}

}  // namespace

// Members are initialised in the order they are declared, not the order of the initialiser list:
// `root` needs `config`, the id lambda given to `auth` needs `clientId`, and `http` needs `root`.
// As the last member, `http` is also destroyed before `auth`, whose interceptor it holds.
struct SyncApiClient::State {
    explicit State(SyncApiClientConfig c)
        : config(std::move(c)),
          root(serviceEndpointUrl(config.baseUrl, "/", "sync server")),
          clientId(std::make_shared<std::optional<std::string>>(config.clientId)),
          auth(BearerAuthOptions{
              .accessToken = config.accessToken,
              .refreshToken = config.refreshToken,
              .clientId = [id = clientId] { return *id; },
              .noResendPathPart = kEventsPath,
              .reportFirstFailure = true,
          }),
          http(HttpClientOptions{.baseUrl = root}) {
        http.addInterceptor(auth.interceptor());
    }

    // `full` switches the total time-out and the answer cap together, so a large transfer gets
    // both the longer time and the larger size.
    HttpRequest request(std::string method, std::string path, bool full = false) const {
        HttpRequest r;
        r.method = std::move(method);
        r.url = std::move(path);
        r.connectTimeout = config.connectTimeout;
        r.totalTimeout = full ? config.fullTransferTimeout : config.totalTimeout;
        r.maxBodyBytes = full ? kSyncFullTransferLimits.maxBytes : kSyncAnswerBytes;
        return r;
    }
    HttpRequest post(std::string path, const SyncJson& body, bool full = false) const {
        HttpRequest r = request("POST", std::move(path), full);
        r.setBody(syncJsonText(body), "application/json");
        return r;
    }

    SyncApiClientConfig config;
    std::string root;
    // The optional sits behind its own shared pointer because the bearer lambda holds it too: an
    // id set by registration or cleared by deletion is what the lambda returns from then on.
    std::shared_ptr<std::optional<std::string>> clientId;
    // Goes from false to true once and is not set back, so a stopped client does not listen again.
    bool eventsStopped = false;
    // True from the reply that opens a stream until the loop has dealt with that stream's end;
    // false during the reconnect delay.
    bool eventsConnected = false;
    // Not owned: it points at the stream local to syncEventLoop and is set only while that stream
    // is being read. It must be null before the stream is destroyed, since stopEvents closes
    // through it.
    HttpStream* openStream = nullptr;
    BearerAuth auth;
    HttpClient http;
};

namespace {

using SyncState = SyncApiClient::State;

// Sends a request and returns the answer only if it is a JSON object. HTTP errors pass through;
// unreadable answers become a SyncAnswerError with the translated text, while the parser's reason
// goes to the log.
Task<SyncJson> syncExchange(std::shared_ptr<SyncState> s, HttpRequest request) {
    // Taken before the request is moved away. A cap of 512 MiB is above 16 MiB and so selects the
    // full limits; an ordinary request equals the limit and gets the parser's defaults.
    const bool full = request.maxBodyBytes > kSyncAnswerBytes;
    HttpResponse response = co_await s->http.send(std::move(request));
    const auto unreadable = [] { return SyncAnswerError(syncUnreadableText()); };
    SyncJson answer;
    try {
        answer = full ? parseJsonBounded(response.body, kSyncFullTransferLimits) : parseJsonBounded(response.body);
    } catch (const FormatError& e) {
        Logger::instance().warning("The sync service's answer is not JSON", e.what());
        throw unreadable();
    }
    // Valid JSON such as an array or `null` also ends here, since the record readers are given an
    // object.
    if (!answer.is_object()) {
        Logger::instance().warning("The sync service's answer is not a JSON object", answer.type_name());
        throw unreadable();
    }
    co_return answer;
}

// The reply read as R, or the failure record `fail` builds from the text of what went wrong.
template <typename R>
Task<R> syncCall(std::shared_ptr<SyncState> s, HttpRequest request, std::function<R(std::string)> fail) {
    SyncJson answer;
    try {
        answer = co_await syncExchange(s, std::move(request));
    } catch (const HttpError& e) {
        co_return fail(requestErrorText(e));
    } catch (const SyncAnswerError& e) {
        co_return fail(e.what());
    }
    // Outside the try block on purpose: an object that does not fit the record is not turned into
    // a failure record but throws to the caller.
    co_return fromJson<R>(answer);
}

// Checked before anything is sent: operations that need a registered device return their failure
// without touching the network.
bool syncHasClient(const SyncState& s) { return s.clientId->has_value(); }

Task<DownloadResponse> syncGetDelta(std::shared_ptr<SyncState> s, std::int64_t cursor) {
    if (!syncHasClient(*s)) co_return DownloadResponse::failure();
    HttpRequest r = s->request("GET", "/v1/sync/delta");
    // Cursor 250 asks for cursor=250 and limit=100.
    r.query = {{"cursor", std::to_string(cursor)}, {"limit", std::to_string(SyncApiClient::kDeltaLimit)}};
    std::function<DownloadResponse(std::string)> fail = [](std::string m) { return DownloadResponse::failure(m); };
    co_return co_await syncCall<DownloadResponse>(s, std::move(r), fail);
}

Task<UploadResponse> syncPostDelta(std::shared_ptr<SyncState> s, std::vector<UploadChange> changes, std::string requestId) {
    if (!syncHasClient(*s)) co_return UploadResponse::failure();
    SyncJson body = SyncJson::object();
    body["changes"] = valueToJson(changes);
    // Only an empty id is replaced, so a caller that repeats an upload under its first id keeps
    // that id.
    body["request_id"] = requestId.empty() ? Uuid::generate().toString() : std::move(requestId);
    std::function<UploadResponse(std::string)> fail = [](std::string m) { return UploadResponse::failure(m); };
    co_return co_await syncCall<UploadResponse>(s, s->post("/v1/sync/delta", body), fail);
}

Task<ReportDeletedResponse> syncReportDeleted(std::shared_ptr<SyncState> s, std::string entity, Uuid uuid) {
    if (!syncHasClient(*s)) co_return ReportDeletedResponse::failure();
    const SyncJson body = toJson(ReportDeletedRequest{std::move(entity), uuid});
    // This record takes no message, so the error text is dropped and the caller learns only that
    // the call failed.
    std::function<ReportDeletedResponse(std::string)> fail = [](std::string) {
        return ReportDeletedResponse::failure();
    };
    co_return co_await syncCall<ReportDeletedResponse>(s, s->post("/v1/sync/report-earliest-deleted", body), fail);
}

// Needs no client id beforehand, as this is the call that obtains one. Both kinds of failure
// become SyncRequestError, with the text a record would have carried.
Task<RegisterResponse> syncRegister(std::shared_ptr<SyncState> s, RegisterRequest request) {
    SyncJson answer;
    try {
        answer = co_await syncExchange(s, s->post("/v1/clients", toJson(request)));
    } catch (const HttpError& e) {
        throw SyncRequestError(requestErrorText(e));
    } catch (const SyncAnswerError& e) {
        throw SyncRequestError(e.what());
    }
    RegisterResponse reply = fromJson<RegisterResponse>(answer);
    // A reply with an empty id leaves the present one in place.
    if (!reply.clientId.empty()) *s->clientId = reply.clientId;
    co_return reply;
}

Task<DeleteResponse> syncDeleteClient(std::shared_ptr<SyncState> s, std::string id) {
    SyncJson answer;
    try {
        answer = co_await syncExchange(s, s->request("DELETE", "/v1/clients/" + syncPathSegment(id)));
    } catch (const HttpError& e) {
        // A 404 means the service no longer has the client, so the goal is reached and the result
        // is "already gone"; any other status is a failure and keeps the id.
        if (e.status() != 404) co_return DeleteResponse::failure(requestErrorText(e));
        if (*s->clientId == id) s->clientId->reset();
        co_return DeleteResponse::alreadyGone();
    } catch (const SyncAnswerError& e) {
        co_return DeleteResponse::failure(e.what());
    }
    DeleteResponse reply = fromJson<DeleteResponse>(answer);
    // Deleting another device must not unregister this one, so the id is cleared only when it is
    // the deleted one and the service reports success. With no id held, the comparison is false.
    if (reply.success && *s->clientId == id) s->clientId->reset();
    co_return reply;
}

Task<GetDataResponse> syncGetEntity(std::shared_ptr<SyncState> s, std::string entity, Uuid uuid) {
    if (!syncHasClient(*s)) co_return GetDataResponse::failure(entity, uuid, std::string(kNeedClientIdText));
    HttpRequest r = s->request("GET", "/v1/sync/entities/" + syncPathSegment(entity) + "/" + uuid.toString());
    // The failure record names the row asked for, so the lambda keeps its own copies of entity and
    // uuid.
    std::function<GetDataResponse(std::string)> fail = [entity, uuid](std::string m) {
        return GetDataResponse::failure(entity, uuid, std::move(m));
    };
    co_return co_await syncCall<GetDataResponse>(s, std::move(r), fail);
}

Task<ResolveResponse> syncResolve(std::shared_ptr<SyncState> s, std::vector<ResolveItem> changes) {
    if (!syncHasClient(*s)) co_return ResolveResponse::failure(std::string(kNeedClientIdText));
    // The request id is new on each call, so a repeated resolve goes out under another id, unlike
    // an upload repeated through postDelta.
    const SyncJson body = toJson(ResolveRequest{s->config.appId, Uuid::generate().toString(), std::move(changes)});
    std::function<ResolveResponse(std::string)> fail = [](std::string m) { return ResolveResponse::failure(m); };
    co_return co_await syncCall<ResolveResponse>(s, s->post("/v1/sync/resolve", body), fail);
}

Task<FullDownloadResponse> syncFullDownload(std::shared_ptr<SyncState> s) {
    if (!syncHasClient(*s)) co_return FullDownloadResponse::failure(std::string(kNeedClientIdText));
    std::function<FullDownloadResponse(std::string)> fail = [](std::string m) {
        return FullDownloadResponse::failure(m);
    };
    co_return co_await syncCall<FullDownloadResponse>(s, s->request("GET", "/v1/sync/full", true), fail);
}

// The host alone, for the time-out message; empty when the root does not parse or has no host.
std::string syncHost(const SyncState& s) {
    GUri* uri = g_uri_parse(s.root.c_str(), G_URI_FLAGS_NONE, nullptr);
    std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    if (uri) g_uri_unref(uri);
    return host;
}

Task<DocumentLook> syncLookAtFull(std::shared_ptr<SyncState> s) {
    if (!syncHasClient(*s)) co_return DocumentLook::failure(std::string(kNeedClientIdText));
    HttpRequest r = s->request("GET", "/v1/sync/full", true);
    // A pause this long in the middle of the answer is a dead answer.
    r.idleTimeout = s->config.totalTimeout;
    // Only an error answer is read whole (for its detail); the document's own cap is the scanner's.
    r.maxBodyBytes = kSyncAnswerBytes;
    // Fixed before the request is opened, so the wait for headers counts too: with a limit of 600
    // s and headers after 40 s, 560 s remain for the body. A negative rest is raised to zero
    // below.
    const WallTime deadline = EventLoop::instance().clock().now() + s->config.fullTransferTimeout;
    DocumentLook look;
    bool late = false;
    try {
        HttpStream stream = co_await s->http.open(std::move(r));
        // The stream's own time-out ends with its headers; the whole transfer keeps the full
        // transfer's limit.
        const Duration left = std::max(Duration::zero(), deadline - EventLoop::instance().clock().now());
        // Declared after the stream, so the timer is destroyed first and its reference to the
        // stream does not outlast it. `late` lives outside the try block because it is read after
        // the stream is gone.
        const Timer limit = Timer::once(left, [&stream, &late] {
            late = true;
            stream.close();
        });
        look = co_await readDocumentLook(stream, kSyncFullTransferLimits);
    } catch (const HttpError& e) {
        // When the timer closed the stream, the error is only a consequence of that, so it is
        // passed over and the time-out is reported below.
        if (!late) co_return DocumentLook::failure(requestErrorText(e));
    } catch (const StateError&) {
        // The time-out closed the stream between two reads.
        if (!late) throw;
    }
    // Tested whatever way the reading ended, so a look that finished without an exception after
    // the timer fired is discarded as well.
    if (late)
        co_return DocumentLook::failure(requestErrorText(HttpError::failure(HttpError::Kind::receiveTimeout, syncHost(*s))));
    if (look.unreadable) {
        // Where it went wrong goes to the log; the look reports what every other request does.
        Logger::instance().warning("The sync service's whole document could not be read", look.msg);
        // Replaced only after the warning above has logged the detailed text.
        look.msg = syncUnreadableText();
    }
    co_return look;
}

Task<FullUploadResponse> syncFullUpload(std::shared_ptr<SyncState> s, SyncJson data) {
    if (!syncHasClient(*s)) co_return FullUploadResponse::failure(std::string(kNeedClientIdText));
    SyncJson body = SyncJson::object();
    body["data"] = std::move(data);
    std::function<FullUploadResponse(std::string)> fail = [](std::string m) { return FullUploadResponse::failure(m); };
    // The last argument selects the full transfer's time-out and cap, as a whole database goes up.
    co_return co_await syncCall<FullUploadResponse>(s, s->post("/v1/sync/full", body, true), fail);
}

// Reads one open stream until it ends, fails or the server shuts the stream down for good.
Task<void> syncReadEvents(SyncApiClient self, std::shared_ptr<SyncState> s, HttpStream& stream,
                          const SyncApiClient::EventCallback& onForceFullDownload,
                          const SyncApiClient::EventCallback& onSyncRequired) {
    // One parser serves the whole stream, so its state carries over from one piece to the next.
    // Event names not listed below are ignored.
    SseParser parser;
    while (std::optional<std::string> piece = co_await stream.read()) {
        for (const SseEvent& event : parser.feed(*piece)) {
            const std::string_view name = trimmed(event.type);
            if (name == "sync_required") {
                // A standard exception from a callback leaves this function like a failed read:
                // the loop logs it, drops the stream and reconnects.
                if (onSyncRequired) co_await onSyncRequired(self);
            } else if (name == "force_full_download") {
                if (onForceFullDownload) co_await onForceFullDownload(self);
            } else if (name == "server_shutdown") {
                // Returning alone would only end this stream and the loop would reconnect; the
                // flag ends the loop as well.
                s->eventsStopped = true;
                co_return;
            }
        }
    }
    parser.finish();
}

// Holds both a client handle for the callbacks and the state, so it can run on after the caller
// has dropped its own client.
Task<void> syncEventLoop(SyncApiClient self, std::shared_ptr<SyncState> s, SyncApiClient::EventCallback onForce,
                         SyncApiClient::EventCallback onSync) {
    Duration delay = std::chrono::seconds(1);
    try {
        while (!s->eventsStopped) {
            bool replied = false;
            try {
                HttpRequest r = s->request("GET", SyncApiClient::kEventsPath);
                r.idleTimeout = s->config.eventsSilenceLimit;
                HttpStream stream = co_await s->http.open(std::move(r));
                replied = true;
                s->eventsConnected = true;
                s->openStream = &stream;
                try {
                    co_await syncReadEvents(self, s, stream, onForce, onSync);
                } catch (...) {
                    // Cleared before the exception destroys the stream, so a later stopEvents
                    // cannot reach a dead object.
                    s->openStream = nullptr;
                    throw;
                }
                s->openStream = nullptr;
                stream.close();
            } catch (const std::exception& e) {
                // Reconnecting is the answer to every failure of a stream; the reason goes to the
                // debug log only (it names the host and status, never a token or payload).
                Logger::instance().debug(std::string("The sync event stream ended: ") + e.what());
            }
            // Any opened stream resets the delay, even one that broke at once; failures before a
            // reply let it grow.
            if (replied) delay = std::chrono::seconds(1);
            s->eventsConnected = false;
            // Leaves before the sleep, so a stop seen here ends the loop without a last delay.
            if (s->eventsStopped) break;
            co_await sleepFor(delay);
            // Doubling is capped: after 16 s comes min(32, 30) = 30 s, and from there the
            // condition is false and the delay stays.
            if (delay < SyncApiClient::kMaxReconnectDelay) delay = std::min(delay * 2, SyncApiClient::kMaxReconnectDelay);
        }
    } catch (...) {
        // Reached by what the inner handler does not take, such as an exception from the sleep.
        // The flag is reset so the client does not go on reporting a connection.
        s->eventsConnected = false;
        Logger::instance().error("The sync event loop ended on an error", std::current_exception());
        throw;
    }
}

}  // namespace

SyncApiClient::SyncApiClient(SyncApiClientConfig config) : s_(std::make_shared<State>(std::move(config))) {}

Task<DownloadResponse> SyncApiClient::getDelta(std::int64_t cursor) const { return syncGetDelta(s_, cursor); }
Task<UploadResponse> SyncApiClient::postDelta(std::vector<UploadChange> changes, std::string requestId) const {
    return syncPostDelta(s_, std::move(changes), std::move(requestId));
}
Task<ReportDeletedResponse> SyncApiClient::reportEarliestDeleted(std::string entity, Uuid uuid) const {
    return syncReportDeleted(s_, std::move(entity), uuid);
}
Task<RegisterResponse> SyncApiClient::registerClient(RegisterRequest request) const {
    return syncRegister(s_, std::move(request));
}
// Asks for no client id, so it also works on a device that is not registered. `fail` is copied
// into the coroutine's parameter, so the local may end before the task does.
Task<MeResponse> SyncApiClient::getMe() const {
    std::function<MeResponse(std::string)> fail = [](std::string m) { return MeResponse::failure(m); };
    return syncCall<MeResponse>(s_, s_->request("GET", "/v1/me"), fail);
}
Task<ClientResponse> SyncApiClient::getClients() const {
    std::function<ClientResponse(std::string)> fail = [](std::string m) { return ClientResponse::failure(m); };
    return syncCall<ClientResponse>(s_, s_->request("GET", "/v1/clients"), fail);
}
Task<DeleteResponse> SyncApiClient::deleteClient(std::string clientId) const {
    return syncDeleteClient(s_, std::move(clientId));
}
Task<FullDownloadResponse> SyncApiClient::fullDownload() const { return syncFullDownload(s_); }
Task<DocumentLook> SyncApiClient::lookAtFullDocument() const { return syncLookAtFull(s_); }
Task<FullUploadResponse> SyncApiClient::fullUpload(SyncJson data) const { return syncFullUpload(s_, std::move(data)); }
Task<GetDataResponse> SyncApiClient::getEntity(std::string entity, Uuid uuid) const {
    return syncGetEntity(s_, std::move(entity), uuid);
}
Task<ResolveResponse> SyncApiClient::resolve(std::vector<ResolveItem> changes) const {
    return syncResolve(s_, std::move(changes));
}

Task<void> SyncApiClient::listenEvents(EventCallback onForceFullDownload, EventCallback onSyncRequired) const {
    return syncEventLoop(*this, s_, std::move(onForceFullDownload), std::move(onSyncRequired));
}

void SyncApiClient::stopEvents() const {
    // Set before the close, so a loop that wakes because its stream closed already finds the flag
    // and does not reconnect.
    s_->eventsStopped = true;
    if (s_->openStream) s_->openStream->close();
}

bool SyncApiClient::eventsConnected() const { return s_->eventsConnected; }
bool SyncApiClient::eventsStopped() const { return s_->eventsStopped; }
// A reference into the shared state, not a snapshot: a later registration or deletion changes what
// it shows.
const std::optional<std::string>& SyncApiClient::clientId() const { return *s_->clientId; }
const std::string& SyncApiClient::appId() const { return s_->config.appId; }
const std::string& SyncApiClient::baseUrl() const { return s_->root; }
Duration SyncApiClient::refreshBackoff() const { return s_->auth.backoff(); }

}  // namespace ksv
