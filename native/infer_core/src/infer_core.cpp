// The exported entry points of the inference core: the content hash, the byte buffers the caller
// fills, and the dispatcher that answers each call on a thread of its own.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "cascade.hpp"
#include "ksv_infer_core.h"
#include "wire.hpp"

// The test build makes a second copy of the library with another value.
#ifndef KSV_INFER_CORE_BUILT_HASH
#define KSV_INFER_CORE_BUILT_HASH KSV_INFER_CORE_CONTENT_HASH
#endif

#define KSV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using ksv::core::WireError;
using ksv::core::WireReader;
using ksv::core::WireWriter;

constexpr std::size_t kFirstCapacity = 8;

void freeBuffer(KsvInferBuffer* buffer) {
    if (!buffer) return;
    std::free(buffer->data);
    std::free(buffer);
}

std::vector<std::uint8_t> messageReply(std::uint8_t kind, const std::string& message) {
    WireWriter w;
    w.writeByte(kind);
    w.writeText(message.size() > 4096 ? message.substr(0, 4096) : message);
    return w.bytes();
}

// Arguments: the node list (id, optional parent id, off, triggerless), then one output flag per
// node. Answer: a present list of the indices that output through their parent.
std::vector<std::uint8_t> cascadeReply(const std::uint8_t* data, std::size_t length) {
    WireReader r(data, length);
    // A node takes at least 4 (id length) + 1 (parent flag) + 1 + 1 bytes.
    const std::size_t nodeCount = r.readCount(7);
    std::vector<ksv::core::CascadeNode> nodes(nodeCount);
    for (auto& node : nodes) {
        node.id = r.readText();
        if (r.readBool()) node.parentId = r.readText();
        node.off = r.readBool();
        node.triggerless = r.readBool();
    }
    const std::size_t flagCount = r.readCount(1);
    if (flagCount != nodeCount) {
        throw WireError("the request has " + std::to_string(nodeCount) + " nodes but " + std::to_string(flagCount) +
                        " output flags");
    }
    std::vector<bool> outputs(flagCount);
    for (std::size_t i = 0; i < flagCount; ++i) outputs[i] = r.readBool();
    if (r.remaining() != 0) throw WireError(std::to_string(r.remaining()) + " unread bytes after the request");

    const auto indices = ksv::core::cascadeOutputs(nodes, outputs);
    WireWriter w;
    w.writeByte(KSV_INFER_REPLY_OK);
    w.writeBool(true);
    w.writeInt32(static_cast<std::int32_t>(indices.size()));
    for (auto i : indices) w.writeUint32(i);
    return w.bytes();
}

std::vector<std::uint8_t> answer(std::int32_t function, const KsvInferBuffer* arguments) {
    try {
        if (function != KSV_INFER_FN_CASCADE_OUTPUTS)
            return messageReply(KSV_INFER_REPLY_REFUSED, "unknown function number " + std::to_string(function));
        const std::uint8_t* data = arguments ? arguments->data : nullptr;
        const std::size_t length = arguments ? arguments->length : 0;
        return cascadeReply(data, length);
    } catch (const WireError& e) {
        return messageReply(KSV_INFER_REPLY_ERROR, e.what());
    } catch (const std::exception& e) {
        return messageReply(KSV_INFER_REPLY_PANIC, e.what());
    } catch (...) {
        return messageReply(KSV_INFER_REPLY_PANIC, "unknown failure");
    }
}

void run(std::int32_t function, KsvInferBuffer* arguments, KsvInferReplyFn reply, std::uint64_t port) noexcept {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = answer(function, arguments);
    } catch (...) {
        bytes = {KSV_INFER_REPLY_PANIC, 0, 0, 0, 0};  // out of memory while building the reply
    }
    freeBuffer(arguments);
    reply(port, bytes.data(), bytes.size());
}

}  // namespace

KSV_EXPORT int32_t ksv_infer_core_content_hash(void) { return KSV_INFER_CORE_BUILT_HASH; }

KSV_EXPORT KsvInferBuffer* ksv_infer_core_buffer_new(void) {
    auto* buffer = static_cast<KsvInferBuffer*>(std::malloc(sizeof(KsvInferBuffer)));
    if (!buffer) return nullptr;
    buffer->data = static_cast<uint8_t*>(std::malloc(kFirstCapacity));
    if (!buffer->data) {
        std::free(buffer);
        return nullptr;
    }
    buffer->length = 0;
    buffer->capacity = kFirstCapacity;
    return buffer;
}

KSV_EXPORT int ksv_infer_core_buffer_append(KsvInferBuffer* buffer, const uint8_t* bytes, size_t length) {
    if (!buffer || (length > 0 && !bytes)) return -1;
    if (length > SIZE_MAX - buffer->length) return -1;
    const std::size_t needed = buffer->length + length;
    if (needed > buffer->capacity) {
        std::size_t grown = buffer->capacity > SIZE_MAX / 2 ? SIZE_MAX : buffer->capacity * 2;
        if (grown < needed) grown = needed;
        auto* data = static_cast<uint8_t*>(std::realloc(buffer->data, grown));
        if (!data) return -1;
        buffer->data = data;
        buffer->capacity = grown;
    }
    if (length > 0) std::memcpy(buffer->data + buffer->length, bytes, length);
    buffer->length = needed;
    return 0;
}

KSV_EXPORT void ksv_infer_core_buffer_free(KsvInferBuffer* buffer) { freeBuffer(buffer); }

KSV_EXPORT void ksv_infer_core_dispatch(int32_t function, KsvInferBuffer* arguments, KsvInferReplyFn reply,
                                        uint64_t port) {
    if (!reply) {
        freeBuffer(arguments);
        return;
    }
    try {
        std::thread(run, function, arguments, reply, port).detach();
    } catch (...) {
        run(function, arguments, reply, port);  // no thread to be had: answer on the caller's
    }
}
