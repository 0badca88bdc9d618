#include "platform/http_client.hpp"

#include <libsoup/soup.h>

#include <type_traits>
#include <vector>

#include "platform/address_range.hpp"
#include "platform/errors.hpp"
#include "platform/g_ref.hpp"
#include "platform/http_exchange.hpp"

namespace ksv {

namespace {

struct UriDeleter {
    void operator()(GUri* u) const { g_uri_unref(u); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only http and https with a host: anything else would let a stored or outside URL reach files
// or other schemes libsoup might know.
void requireWebUrl(GUri* uri, std::string_view text) {
    const char* scheme = g_uri_get_scheme(uri);
    std::string s = scheme ? lower(scheme) : "";
    if (s != "http" && s != "https")
        throw ArgumentError("Only http and https URLs can be requested, not \"" + std::string(text) + "\"");
    const char* host = g_uri_get_host(uri);
    if (!host || !*host) throw ArgumentError("The URL \"" + std::string(text) + "\" names no host");
}

UriPtr parseUrl(GUri* base, const std::string& text) {
    GErrorPtr err;
    GUri* uri = base ? g_uri_parse_relative(base, text.c_str(), G_URI_FLAGS_ENCODED, err.out())
                     : g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, err.out());
    if (!uri) {
        std::string why = err ? err->message : "not a URL";
        throw ArgumentError("Invalid request URL \"" + text + "\": " + why);
    }
    UriPtr owned(uri);
    requireWebUrl(uri, text);
    return owned;
}

std::string escape(const std::string& s) {
    char* e = g_uri_escape_string(s.c_str(), nullptr, FALSE);
    std::string out = e;
    g_free(e);
    return out;
}

std::string hostOf(GUri* uri) {
    std::string host = g_uri_get_host(uri);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    if (g_uri_get_port(uri) > 0) host += ":" + std::to_string(g_uri_get_port(uri));
    return host;
}

// Computed by libsoup from the body; a caller's own value could only contradict it.
bool isFramingHeader(std::string_view name) {
    return HttpHeaders::sameName(name, "Content-Length") || HttpHeaders::sameName(name, "Transfer-Encoding");
}

// What proves who the caller is to the origin the request was meant for; another origin is
// never given it, whether the request or the client's defaults carry it.
bool isCredentialHeader(std::string_view name) {
    return HttpHeaders::sameName(name, "Authorization") || HttpHeaders::sameName(name, "Cookie") ||
           HttpHeaders::sameName(name, "Proxy-Authorization");
}

}  // namespace

struct HttpClient::Core {
    GRef<SoupSession> session;
    UriPtr base;
    HttpHeaders defaultHeaders;
    std::vector<std::shared_ptr<const HttpInterceptor>> interceptors;
    std::shared_ptr<HttpExchange::Registry> registry = std::make_shared<HttpExchange::Registry>();
    bool closed = false;

    UriPtr resolve(const HttpRequest& request) const;
    // Without credentials: none of the credential headers, neither the request's nor the defaults.
    std::shared_ptr<HttpExchange> prepare(const HttpRequest& request, bool withCredentials = true) const;
};

UriPtr HttpClient::Core::resolve(const HttpRequest& request) const {
    if (request.url.empty() && !base) throw ArgumentError("The request has no URL");
    UriPtr uri = parseUrl(base.get(), request.url);
    if (request.query.empty()) return uri;
    std::string query = g_uri_get_query(uri.get()) ? g_uri_get_query(uri.get()) : "";
    for (const auto& [name, value] : request.query) {
        if (!query.empty()) query += '&';
        query += escape(name) + "=" + escape(value);
    }
    GUri* joined = g_uri_build(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri.get()), g_uri_get_userinfo(uri.get()),
                               g_uri_get_host(uri.get()), g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                               query.c_str(), nullptr);
    return UriPtr(joined);
}

std::shared_ptr<HttpExchange> HttpClient::Core::prepare(const HttpRequest& request, bool withCredentials) const {
    request.validate();
    UriPtr uri = resolve(request);
    SoupMessage* raw = soup_message_new_from_uri(request.method.c_str(), uri.get());
    if (!raw) throw ArgumentError("Invalid request URL \"" + request.url + "\"");
    auto message = GRef<SoupMessage>::adopt(raw);
    // libsoup would follow a redirect wherever it points, with this request's headers (a bearer
    // token among them); redirects are followed hop by hop in beginFollowing instead.
    unsigned flags = SOUP_MESSAGE_NO_REDIRECT;
    if (request.acceptPeer) flags |= SOUP_MESSAGE_NEW_CONNECTION;
    soup_message_add_flags(raw, static_cast<SoupMessageFlags>(flags));
    SoupMessageHeaders* headers = soup_message_get_request_headers(raw);
    const auto left = [withCredentials](const std::string& name) {
        return isFramingHeader(name) || (!withCredentials && isCredentialHeader(name));
    };
    for (const auto& [name, value] : defaultHeaders.fields())
        if (!request.headers.contains(name) && !left(name))
            soup_message_headers_append(headers, name.c_str(), value.c_str());
    std::optional<std::string> contentType;
    for (const auto& [name, value] : request.headers.fields()) {
        if (left(name)) continue;
        if (request.body && HttpHeaders::sameName(name, "Content-Type")) {
            contentType = value;
            continue;
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (request.body) {
        GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
        soup_message_set_request_body_from_bytes(raw, contentType ? contentType->c_str() : nullptr, bytes);
        g_bytes_unref(bytes);
    }
    return std::make_shared<HttpExchange>(session, std::move(message), request, hostOf(uri.get()), registry);
}

namespace {

using Core = HttpClient::Core;
template <typename R>
// The request stays in the awaiting pipeline's frame for the whole transfer.
using Transport = Task<R> (*)(std::shared_ptr<Core>, const HttpRequest&);

HttpError cancelledFor(const Core& core, const HttpRequest& request) {
    std::string host;
    try {
        UriPtr uri = core.resolve(request);
        host = hostOf(uri.get());
    } catch (const ArgumentError&) {
        host = request.url;
    }
    return HttpError::failure(HttpError::Kind::cancelled, host);
}

// ---- redirects ---------------------------------------------------------------------------------

constexpr int kMaxRedirects = 5;

// The redirects libsoup itself would follow; any other 3xx is an answer.
bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int effectivePort(GUri* uri) {
    if (g_uri_get_port(uri) > 0) return g_uri_get_port(uri);
    return lower(g_uri_get_scheme(uri)) == "https" ? 443 : 80;
}

bool sameOrigin(GUri* a, GUri* b) {
    return lower(g_uri_get_scheme(a)) == lower(g_uri_get_scheme(b)) &&
           lower(g_uri_get_host(a)) == lower(g_uri_get_host(b)) && effectivePort(a) == effectivePort(b);
}

// As for the configured service URLs: plain http only to the machine itself, where the local
// test servers listen.
bool redirectHostIsLoopback(const char* host) {
    return lower(host) == "localhost" || classifyAddress(host) == AddressRange::loopback;
}

std::string originOf(GUri* uri) { return lower(g_uri_get_scheme(uri)) + "://" + hostOf(uri); }

// The hop a redirect asks for, or refusedRedirect: another origin (unless the request lets it
// go elsewhere), plain http off the machine, a Location that is no http(s) URL, or one hop too
// many.
UriPtr redirectTarget(GUri* from, const std::string& location, int hops, bool elsewhere) {
    const std::string host = hostOf(from);
    if (hops >= kMaxRedirects)
        throw HttpError::failure(HttpError::Kind::refusedRedirect, host,
                                 "more than " + std::to_string(kMaxRedirects) + " redirects");
    UriPtr to;
    try {
        to = parseUrl(from, location);
    } catch (const ArgumentError&) {
        throw HttpError::failure(HttpError::Kind::refusedRedirect, host, "the redirect names no web address");
    }
    if (elsewhere) {
        const std::string scheme = lower(g_uri_get_scheme(to.get()));
        if (scheme != "https" && scheme != "http")
            throw HttpError::failure(HttpError::Kind::refusedRedirect, host, "to " + originOf(to.get()));
        return to;
    }
    if (!sameOrigin(from, to.get()))
        throw HttpError::failure(HttpError::Kind::refusedRedirect, host, "to " + originOf(to.get()));
    if (lower(g_uri_get_scheme(to.get())) != "https" && !redirectHostIsLoopback(g_uri_get_host(to.get())))
        throw HttpError::failure(HttpError::Kind::refusedRedirect, host, "to plain http");
    return to;
}

// 303 asks for a GET; 301 and 302 turn a POST into one, as every client does; 307 and 308 keep
// the method and the body.
void redirectMethod(HttpRequest& hop, int status) {
    const bool toGet = (status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST");
    if (!toGet) return;
    hop.method = "GET";
    hop.body.reset();
    hop.headers.remove("Content-Type");
}

// The exchange whose answer is not a redirect to follow. Each hop is a new exchange with the
// request's own time-outs; the one before is dropped (and so stopped) once the next one starts.
Task<std::shared_ptr<HttpExchange>> beginFollowing(std::shared_ptr<Core> core, const HttpRequest& request) {
    std::shared_ptr<HttpExchange> ex = core->prepare(request);
    co_await HttpExchange::begin(ex);
    if (!request.followRedirects) co_return ex;
    UriPtr at = core->resolve(request);
    std::optional<HttpRequest> hop;
    // Once a hop has left the request's origin, no later hop carries credentials, not even one
    // that comes back: the origin that sent it there chose where it goes.
    bool withCredentials = true;
    for (int hops = 0;; ++hops) {
        const HttpResponse head = ex->head();
        const std::optional<std::string> location = head.headers.get("Location");
        if (!isFollowedRedirect(head.status) || !location) co_return ex;
        UriPtr next = redirectTarget(at.get(), *location, hops, request.followRedirectsElsewhere);
        if (!hop) hop = request;
        if (!sameOrigin(at.get(), next.get())) withCredentials = false;
        char* text = g_uri_to_string(next.get());
        hop->url = text;
        g_free(text);
        hop->query.clear();  // the target's own query stands
        redirectMethod(*hop, head.status);
        ex = core->prepare(*hop, withCredentials);
        co_await HttpExchange::begin(ex);
        at = std::move(next);
    }
}

Task<HttpResponse> transferWhole(std::shared_ptr<Core> core, const HttpRequest& request) {
    auto ex = co_await beginFollowing(core, request);
    HttpResponse response = ex->head();
    // An error answer keeps its status even when its body is long; only what is wanted is bounded
    // by failing.
    response.body = co_await HttpExchange::readAll(ex, request.maxBodyBytes, !response.ok());
    ex->stopTimers();
    co_return response;
}

Task<HttpStream> transferStream(std::shared_ptr<Core> core, const HttpRequest& request) {
    auto ex = co_await beginFollowing(core, request);
    HttpResponse head = ex->head();
    if (!head.ok() && !request.acceptAnyStatus) {
        head.body = co_await HttpExchange::readAll(ex, request.maxBodyBytes, true);
        throw HttpError::fromResponse(head, ex->host());
    }
    ex->stopTimers();
    co_return HttpStream(std::move(ex));
}

template <typename R>
Task<R> runPipeline(std::shared_ptr<Core> core, HttpRequest request, Transport<R> transport);

template <typename R>
Task<void> resendInto(std::shared_ptr<Core> core, HttpRequest request, Transport<R> transport,
                      std::optional<R>* out) {
    out->emplace(co_await runPipeline<R>(std::move(core), std::move(request), transport));
}

template <typename R>
Task<R> runPipeline(std::shared_ptr<Core> core, HttpRequest request, Transport<R> transport) {
    // A snapshot: interceptors added meanwhile do not shift the ones running.
    auto interceptors = core->interceptors;
    if (core->closed) throw cancelledFor(*core, request);
    for (const auto& i : interceptors)
        if (i->onRequest) co_await i->onRequest(request);

    std::optional<HttpError> failure;
    try {
        if (core->closed) throw cancelledFor(*core, request);
        R result = co_await transport(core, request);
        if constexpr (std::is_same_v<R, HttpResponse>) {
            for (const auto& i : interceptors)
                if (i->onResponse) co_await i->onResponse(result, request);
            if (!result.ok() && !request.acceptAnyStatus) {
                UriPtr uri = core->resolve(request);
                throw HttpError::fromResponse(result, hostOf(uri.get()));
            }
        }
        co_return result;
    } catch (const HttpError& e) {
        failure = e;
    }
    if (core->closed || failure->kind() == HttpError::Kind::cancelled) throw *failure;

    std::optional<R> replacement;
    HttpErrorContext context(*failure, request, [core, transport, &replacement](HttpRequest resent) {
        return resendInto<R>(core, std::move(resent), transport, &replacement);
    });
    for (const auto& i : interceptors) {
        if (!i->onError) continue;
        co_await i->onError(context);
        if (replacement) co_return std::move(*replacement);
    }
    throw *failure;
}

}  // namespace

Task<void> HttpErrorContext::resend() {
    if (!canResend()) throw StateError("A request is resent at most once");
    resent_ = true;
    HttpRequest again = request_;
    again.marks[HttpRequest::kRetriedMark] = "true";
    co_await resender_(std::move(again));
}

HttpClient::HttpClient(HttpClientOptions options) : core_(std::make_shared<Core>()) {
    if (!options.baseUrl.empty()) core_->base = parseUrl(nullptr, options.baseUrl);
    core_->defaultHeaders = std::move(options.defaultHeaders);
    for (const auto& [name, value] : core_->defaultHeaders.fields()) {
        HttpRequest probe;
        probe.headers.set(name, value);
        probe.validate();
    }
    // libsoup's own time-outs stay off: each request's timers decide, per phase.
    core_->session = GRef<SoupSession>::adopt(
        soup_session_new_with_options("user-agent", options.userAgent.c_str(), "timeout", 0u, "idle-timeout", 60u,
                                      nullptr));
}

HttpClient::~HttpClient() {
    core_->closed = true;
    core_->registry->cancelAll();
}

void HttpClient::addInterceptor(HttpInterceptor interceptor) {
    core_->interceptors.push_back(std::make_shared<const HttpInterceptor>(std::move(interceptor)));
}

Task<HttpResponse> HttpClient::send(HttpRequest request) {
    return runPipeline<HttpResponse>(core_, std::move(request), &transferWhole);
}

Task<HttpStream> HttpClient::open(HttpRequest request) {
    return runPipeline<HttpStream>(core_, std::move(request), &transferStream);
}

void HttpClient::cancelAll() { core_->registry->cancelAll(); }

}  // namespace ksv
