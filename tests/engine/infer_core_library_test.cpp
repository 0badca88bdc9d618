// The inference core's own entry points, called directly: its buffers, and its answers to
// requests the bridge would never send (damaged bytes, unknown functions).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <future>

#include "engine/infer_core_lookup.hpp"
#include "ksv_infer_core.h"

using namespace ksv;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Core {
    KsvInferBufferNewFn bufferNew;
    KsvInferBufferAppendFn append;
    KsvInferBufferFreeFn bufferFree;
    KsvInferDispatchFn dispatch;
};

const Core& core() {
    static const Core c = [] {
        const auto file = InferCoreLookup::forThisProcess().applicationDirectory / KSV_INFER_CORE_LIBRARY_NAME;
        void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) throw std::runtime_error(::dlerror());
        return Core{reinterpret_cast<KsvInferBufferNewFn>(::dlsym(h, "ksv_infer_core_buffer_new")),
                    reinterpret_cast<KsvInferBufferAppendFn>(::dlsym(h, "ksv_infer_core_buffer_append")),
                    reinterpret_cast<KsvInferBufferFreeFn>(::dlsym(h, "ksv_infer_core_buffer_free")),
                    reinterpret_cast<KsvInferDispatchFn>(::dlsym(h, "ksv_infer_core_dispatch"))};
    }();
    return c;
}

std::promise<Bytes>* pendingReply = nullptr;

void onReply(std::uint64_t, const std::uint8_t* bytes, std::size_t length) {
    pendingReply->set_value(Bytes(bytes, bytes + length));
}

Bytes call(std::int32_t function, const Bytes& request) {
    KsvInferBuffer* buffer = core().bufferNew();
    EXPECT_EQ(core().append(buffer, request.data(), request.size()), 0);
    std::promise<Bytes> reply;
    pendingReply = &reply;
    auto answer = reply.get_future();
    core().dispatch(function, buffer, &onReply, 1);
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return answer.get();
}

// The kind byte and the message of a failure reply.
std::pair<int, std::string> failure(const Bytes& reply) {
    if (reply.size() < 5) return {reply.empty() ? -1 : reply[0], "(no message)"};
    const std::size_t n = reply[1] | reply[2] << 8 | reply[3] << 16 | std::size_t(reply[4]) << 24;
    return {reply[0], std::string(reply.begin() + 5, reply.begin() + 5 + std::min(n, reply.size() - 5))};
}

}  // namespace

// Bytes appended across the growth from 8 bytes must all be kept, in order, and a large append
// grows the buffer to what it needs at once.
TEST(InferCoreLibraryTest, BuffersGrowAndKeepTheirBytes) {
    KsvInferBuffer* b = core().bufferNew();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 8u);
    Bytes expected;
    for (std::uint8_t i = 0; i < 20; ++i) {
        ASSERT_EQ(core().append(b, &i, 1), 0);
        expected.push_back(i);
    }
    EXPECT_EQ(b->capacity, 32u);
    const Bytes big(100, 0xAB);
    ASSERT_EQ(core().append(b, big.data(), big.size()), 0);
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(b->capacity, 120u);
    EXPECT_EQ(Bytes(b->data, b->data + b->length), expected);
    EXPECT_EQ(core().append(b, nullptr, 3), -1);
    EXPECT_EQ(b->length, 120u);
    core().bufferFree(b);
}

// Damaged requests must be answered with an error reply that says what is wrong, never read
// past their end, and an unknown function number is refused.
TEST(InferCoreLibraryTest, AnswersBadRequestsWithErrors) {
    struct Case {
        const char* name;
        std::int32_t function;
        Bytes request;
        int kind;
        std::string message;
    } cases[] = {
        {"unknown function", 9, {0, 0, 0, 0, 0, 0, 0, 0}, KSV_INFER_REPLY_REFUSED, "unknown function number 9"},
        {"empty request", 1, {}, KSV_INFER_REPLY_ERROR, "truncated request: an integer needs 4 bytes at offset 0, 0 left"},
        {"count beyond the bytes", 1, {0xFF, 0xFF, 0xFF, 0x7F, 0}, KSV_INFER_REPLY_ERROR,
         "count 2147483647 exceeds the 1 bytes left"},
        {"negative count", 1, {0xFF, 0xFF, 0xFF, 0xFF}, KSV_INFER_REPLY_ERROR, "negative count -1"},
        {"text longer than the request", 1, {1, 0, 0, 0, 50, 0, 0, 0, 'a', 0, 0, 0}, KSV_INFER_REPLY_ERROR,
         "truncated request: a text needs 50 bytes at offset 8, 4 left"},
        {"flags do not match nodes", 1, {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 1, 0, 0, 0, 0}, KSV_INFER_REPLY_ERROR,
         "the request has 1 nodes but 0 output flags"},
        {"bool byte out of range", 1, {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 2, 1, 1, 0, 0, 0, 1}, KSV_INFER_REPLY_ERROR,
         "a bool byte must be 0 or 1, got 2"},
        {"bytes after the request", 1, {0, 0, 0, 0, 0, 0, 0, 0, 7}, KSV_INFER_REPLY_ERROR,
         "1 unread bytes after the request"},
    };
    for (const auto& c : cases) {
        const auto [kind, message] = failure(call(c.function, c.request));
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // A well-formed request still answers after all of them.
    EXPECT_EQ(call(1, {0, 0, 0, 0, 0, 0, 0, 0}), (Bytes{0, 1, 0, 0, 0, 0}));
}
