/*
 * Builds HTTP failures in two ways: from a kind with a host and an optional detail, or from an
 * answer with its status and body. Both fill a Detail first, then compose the user-facing text in
 * the language tr() picks, and hand the two to the private constructor, after which the Detail is
 * shared and read-only. Text that comes from outside, a detail or a reason phrase, is repaired and
 * appended after the translated sentence is complete. The remaining functions sort and name kinds
 * without touching the message.
 */
#include "platform/http_error.hpp"

#include <glib.h>

#include "platform/errors.hpp"
#include "platform/json_text.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// A server's own bytes (a reason phrase, a system message quoting them) in a message: malformed
// sequences become U+FFFD, so every message is UTF-8.
std::string validUtf8(std::string_view text) {
    // The empty test comes first because an empty view may hold a null pointer. A NUL byte also
    // counts as malformed here, so text containing one takes the repair path below.
    if (text.empty() || g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
    // Returns a newly allocated string, which is copied into out before it is freed.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// Fills only the first "{}", wherever a translation puts it, and leaves a pattern without one
// unchanged. The host is not scanned again, so braces inside it stay as they are.
std::string withHost(std::string pattern, std::string_view host) {
    auto at = pattern.find("{}");
    if (at != std::string::npos) pattern.replace(at, 2, host);
    return pattern;
}

std::string textOf(HttpError::Kind kind, std::string_view host) {
    using K = HttpError::Kind;
    // There is no default case, so a compiler can warn when a new kind has no text. Until it gets
    // one, such a kind falls through to the plain "HTTP error" below.
    switch (kind) {
        case K::connection:
            return withHost(tr("The connection to {} failed", "与 {} 的连接失败", "{} との接続に失敗しました",
                               "Falló la conexión con {}"), host);
        case K::badCertificate:
            return withHost(tr("The certificate of {} was not accepted", "{} 的证书未通过验证",
                               "{} の証明書は受け入れられませんでした", "No se aceptó el certificado de {}"), host);
        case K::refusedPeer:
            return withHost(tr("{} is not a public address", "{} 不是公网地址", "{} は公開アドレスではありません",
                               "{} no es una dirección pública"), host);
        case K::refusedRedirect:
            return withHost(tr("{} redirected the request to another address; it was not followed",
                               "{} 将请求重定向到其他地址，未予跟随",
                               "{} がリクエストを別のアドレスへリダイレクトしたため、追従しませんでした",
                               "{} redirigió la solicitud a otra dirección; no se siguió"), host);
        case K::connectTimeout:
            return withHost(tr("Connecting to {} timed out", "连接 {} 超时", "{} への接続がタイムアウトしました",
                               "Se agotó el tiempo de conexión con {}"), host);
        case K::sendTimeout:
            return withHost(tr("Sending the request to {} timed out", "向 {} 发送请求超时",
                               "{} へのリクエスト送信がタイムアウトしました",
                               "Se agotó el tiempo de envío de la solicitud a {}"), host);
        case K::receiveTimeout:
            return withHost(tr("Waiting for the answer from {} timed out", "等待 {} 的响应超时",
                               "{} からの応答待ちがタイムアウトしました",
                               "Se agotó el tiempo de espera de la respuesta de {}"), host);
        case K::cancelled:
            return withHost(tr("The request to {} was cancelled", "对 {} 的请求已取消",
                               "{} へのリクエストはキャンセルされました", "Se canceló la solicitud a {}"), host);
        // This sentence is deliberately left open at its end: fromResponse() appends the number,
        // so every translation must still read well with the status last.
        case K::badResponse:
            return withHost(tr("{} answered with status", "{} 返回了状态码", "{} の応答ステータス:",
                               "{} respondió con el estado"), host);
        case K::tooLarge:
            return withHost(tr("The answer from {} is larger than the allowed size", "{} 的响应超出允许的大小",
                               "{} からの応答が許容サイズを超えています",
                               "La respuesta de {} supera el tamaño permitido"), host);
        case K::unknown:
            return withHost(tr("The request to {} failed", "对 {} 的请求失败", "{} へのリクエストに失敗しました",
                               "Falló la solicitud a {}"), host);
    }
    return "HTTP error";
}

}  // namespace

// The result has no status, an empty body and a null json(). With kind connectTimeout, host
// "example.com" and detail "x", the message is "Connecting to example.com timed out: x"; without a
// detail, the colon is dropped too.
HttpError HttpError::failure(Kind kind, std::string_view host, std::string_view detail) {
    // Callers of status() rely on a bad response carrying one, which this path could not supply.
    if (kind == Kind::badResponse) throw ArgumentError("a bad response is made from its answer");
    auto d = std::make_shared<Detail>();
    d->kind = kind;
    std::string message = textOf(kind, host);
    if (!detail.empty()) message += ": " + validUtf8(detail);
    return HttpError(std::move(message), std::move(d));
}

// Does not check the status itself; the caller decides that the answer is a failure. The body and
// headers are copied, so the error outlives the response.
HttpError HttpError::fromResponse(const HttpResponse& response, std::string_view host) {
    auto d = std::make_shared<Detail>();
    d->kind = Kind::badResponse;
    d->status = response.status;
    d->body = response.body;
    d->headers = response.headers;
    // Services put their reason in a JSON body whatever Content-Type they declare.
    auto first = response.body.find_first_not_of(" \t\r\n");
    // Only an object or an array is tried. A blank body, an HTML page or a bare value such as 12
    // leaves json() null, while body() still returns the text.
    if (first != std::string::npos && (response.body[first] == '{' || response.body[first] == '[')) {
        try {
            // A body that merely starts like JSON throws FormatError, which is swallowed so that
            // the HTTP failure is still reported. Other exceptions pass through.
            d->json = parseJsonText(response.body);
        } catch (const FormatError&) {
        }
    }
    // Status 404 with reason "Not Found" from example.com gives "example.com answered with status
    // 404 Not Found"; an empty reason ends the text at the number.
    std::string message = textOf(Kind::badResponse, host) + " " + std::to_string(response.status);
    if (!response.reason.empty()) message += " " + validUtf8(response.reason);
    return HttpError(std::move(message), std::move(d));
}

bool HttpError::isNetworkFailure() const {
    switch (kind()) {
        case Kind::connection:
        // Counted as before it had a kind of its own, when it was a connection failure.
        case Kind::badCertificate:
        case Kind::connectTimeout:
        case Kind::sendTimeout:
        case Kind::receiveTimeout:
        case Kind::unknown:
            return true;
        // Cancellation, bad responses, oversized answers and refused peers or redirects land here,
        // as does any new kind until it is listed above.
        default:
            return false;
    }
}

// The names are untranslated literals, so the returned view stays valid for the whole run.
std::string_view HttpError::kindName(Kind kind) {
    switch (kind) {
        case Kind::connection: return "connection";
        case Kind::badCertificate: return "badCertificate";
        case Kind::refusedPeer: return "refusedPeer";
        case Kind::refusedRedirect: return "refusedRedirect";
        case Kind::connectTimeout: return "connectTimeout";
        case Kind::sendTimeout: return "sendTimeout";
        case Kind::receiveTimeout: return "receiveTimeout";
        case Kind::cancelled: return "cancelled";
        case Kind::badResponse: return "badResponse";
        case Kind::tooLarge: return "tooLarge";
        case Kind::unknown: return "unknown";
    }
    return "unknown";
}

}  // namespace ksv
