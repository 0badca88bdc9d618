// The web title fetcher over hostile pages served on 127.0.0.1: how long one fetch takes, and the
// longest single turn of the event loop during it (the counter longest_step_ms), which is what
// the window would miss while a clipping's title is fetched. A turn is one dispatch of GLib's
// main context with the posted work it drains.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "clippings/web_title_fetcher.hpp"
#include "platform/event_loop.hpp"
#include "platform/task.hpp"

using namespace ksv;

namespace {

constexpr std::size_t kPageBytes = 1024 * 1024;

std::string repeatedTo(std::string_view unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    out.resize(bytes);
    return out;
}

// One page a connection, to every connection until stopped; the request is read and ignored.
class PageServer {
public:
    explicit PageServer(std::string body) : body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PageServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    void serve() {
        while (!stopping_) {
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            char request[4096];
            (void)::recv(peer, request, sizeof request, 0);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                     std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
            sendAll(peer, head);
            sendAll(peer, body_);
            ::close(peer);
        }
    }
    static void sendAll(int peer, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    std::string body_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

// Runs one fetch, turning the loop without blocking and timing every turn that did something.
double fetchTimingTurns(WebTitleFetcher& fetcher, const std::string& url) {
    bool done = false;
    Job job = start(fetcher.fetchTitle(url), [&](Result<std::string> r) {
        if (r.error()) std::rethrow_exception(r.error());
        done = true;
    });
    auto& loop = EventLoop::instance();
    double longest = 0;
    while (!done) {
        const auto before = Clock::now();
        const bool dispatched = loop.iterate(false);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        if (dispatched) longest = std::max(longest, ms);
    }
    return longest;
}

void runPage(benchmark::State& state, const std::string& body) {
    PageServer server(body);
    WebTitleFetcher fetcher(WebTitleFetcherOptions{.allowLoopback = true, .maxBodyBytes = kPageBytes});
    double longest = 0;
    for (auto _ : state) longest = std::max(longest, fetchTimingTurns(fetcher, server.url()));
    state.counters["longest_step_ms"] = longest;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

// A megabyte of <title> tags that never close: every one of them starts a title.
void BM_FetchTitle_UnclosedTitles(benchmark::State& state) { runPage(state, repeatedTo("<title>", kPageBytes)); }
BENCHMARK(BM_FetchTitle_UnclosedTitles)->Unit(benchmark::kMillisecond)->UseRealTime();

// One <title> whose text fills a megabyte, full of markup and references, closed at its end.
void BM_FetchTitle_EndlessTitle(benchmark::State& state) {
    const std::string open = "<html><head><title>";
    const std::string close = "</title>";
    runPage(state, open + repeatedTo("<b>x</b> &amp; &#233; ", kPageBytes - open.size() - close.size()) + close);
}
BENCHMARK(BM_FetchTitle_EndlessTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

// A megabyte of a link's closing punctuation before a title at the very end.
void BM_FetchTitle_LateTitle(benchmark::State& state) {
    std::string body = repeatedTo("http://a.example/..........))))", kPageBytes - 64);
    body += "<title>At last</title>";
    runPage(state, body);
}
BENCHMARK(BM_FetchTitle_LateTitle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
