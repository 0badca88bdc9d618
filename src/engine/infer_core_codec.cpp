/*
 * Writes the arguments of a cascade call as the bytes the inference core takes, and reads its
 * reply back with strict checks. Encoding appends to one vector, putting a 32-bit length before
 * each text and list. Decoding first branches on the kind byte; only a successful reply goes on to
 * the answer, which a cursor reads front to back and which must fill the remaining bytes exactly.
 * Nothing is kept between calls.
 */
#include "engine/infer_core_codec.hpp"

#include <cstring>
#include <limits>

#include "ksv_infer_core.h"
#include "platform/errors.hpp"

namespace ksv {

namespace {

constexpr auto kMaxInt32 = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// The limit is the signed maximum, so the top bit of a written length is never set. The lowest
// byte goes first: 300 is written as 44, 1, 0, 0.
void putInt32(std::vector<std::uint8_t>& out, std::size_t value, const char* what) {
    if (value > kMaxInt32) throw ArgumentError(std::string(what) + " is too long for the inference core: " + std::to_string(value));
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

void putBool(std::vector<std::uint8_t>& out, bool b) { out.push_back(b ? 1 : 0); }

// The length counts bytes, not characters, and no terminator follows the text.
void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putInt32(out, text.size(), "A plan id");
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the reply front to back; every read is checked against what is left.
class ReplyReader {
public:
    // The reader only views the bytes, so the reply has to outlive it.
    explicit ReplyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool readBool() {
        need(1);
        const std::uint8_t b = bytes_[pos_++];
        if (b > 1) malformed("a flag byte is " + std::to_string(b));
        return b == 1;
    }
    std::uint32_t readUint32() {
        need(4);
        std::uint32_t u = 0;
        // Each byte is widened to 32 unsigned bits before the shift, since a plain int could
        // overflow into its sign bit at 24. Bytes 44, 1, 0, 0 give 44 + 256 = 300.
        for (int i = 0; i < 4; ++i) u |= std::uint32_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return u;
    }
    std::int32_t readInt32() {
        const std::uint32_t u = readUint32();
        std::int32_t v;
        // Copies the bit pattern unchanged, so four bytes of 255 become -1, which the callers turn
        // down as a length or count.
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    // The library's message, or nothing when the reply has none that can be read.
    std::string readMessage() {
        // An unreadable message gives an empty text instead of a malformed error, so the failure
        // kind the library reported still reaches the caller.
        if (remaining() < 4) return {};
        const std::int32_t n = readInt32();
        if (n < 0 || static_cast<std::size_t>(n) > remaining()) return {};
        std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return text;
    }
    [[noreturn]] static void malformed(const std::string& why) {
        throw InferCoreError(InferCoreError::Kind::malformed, "Malformed reply from the inference core: " + why);
    }

private:
    // Reads call this before moving pos_, which keeps pos_ within the span and the subtraction in
    // remaining() from wrapping.
    void need(std::size_t n) {
        if (n > remaining()) malformed("it ends early");
    }
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

std::string withMessage(const char* what, const std::string& message) {
    return message.empty() ? std::string(what) : std::string(what) + ": " + message;
}

}  // namespace

std::vector<std::uint8_t> encodeCascadeArguments(const std::vector<PlanOutputFlag>& flags,
                                                 const std::vector<PlanNode>& nodes) {
    std::vector<std::uint8_t> out;
    // The 8 bytes are the two list counts; 48 per node is only an estimate, and longer ids just
    // make the vector grow.
    out.reserve(8 + nodes.size() * 48 + flags.size());
    putInt32(out, nodes.size(), "The plan list");
    for (const auto& node : nodes) {
        putText(out, node.id);
        // The parent's id follows only when this byte is 1. A node with id "a" and no parent takes
        // 4 + 1 + 1 + 1 + 1 = 8 bytes.
        putBool(out, node.parentId.has_value());
        if (node.parentId) putText(out, *node.parentId);
        putBool(out, node.off);
        putBool(out, node.triggerless);
    }
    putInt32(out, flags.size(), "The flag list");
    // One byte per flag and no id beside it, so the position in the list is all that tells the
    // flags apart.
    for (const auto& flag : flags) putBool(out, flag.outputs);
    return out;
}

std::optional<std::vector<std::uint32_t>> decodeCascadeReply(std::span<const std::uint8_t> reply,
                                                             std::size_t nodeCount) {
    if (reply.empty()) ReplyReader::malformed("it is empty");
    const std::uint8_t kind = reply[0];
    ReplyReader r(reply.subspan(1));
    switch (kind) {
        case KSV_INFER_REPLY_OK: break;
        case KSV_INFER_REPLY_ERROR:
            throw InferCoreError(InferCoreError::Kind::error,
                                 withMessage("The inference core could not answer", r.readMessage()));
        case KSV_INFER_REPLY_PANIC:
            throw InferCoreError(InferCoreError::Kind::panic, withMessage("The inference core failed", r.readMessage()));
        case KSV_INFER_REPLY_REFUSED:
            throw InferCoreError(InferCoreError::Kind::refused,
                                 withMessage("The inference core refused the call", r.readMessage()));
        default:
            throw InferCoreError(InferCoreError::Kind::unsupported,
                                 "Unsupported message from the inference core: kind byte " + std::to_string(kind));
    }
    // An absent answer gives nullopt, which differs from a present answer with count 0, an empty
    // vector.
    if (!r.readBool()) {
        if (r.remaining() != 0) ReplyReader::malformed("bytes follow an absent answer");
        return std::nullopt;
    }
    const std::int32_t count = r.readInt32();
    // Both tests are needed: with a count of 3, 13 bytes also divide to 3 and only the remainder
    // shows the stray byte. Passing them bounds the reserve below by the size of the reply.
    if (count < 0 || static_cast<std::size_t>(count) != r.remaining() / 4 || r.remaining() % 4 != 0)
        ReplyReader::malformed("the answer's count " + std::to_string(count) + " does not match its " +
                               std::to_string(r.remaining()) + " bytes");
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t index = r.readUint32();
        // Indices run from 0 to nodeCount - 1, so 3 is rejected for three plans. Order and
        // duplicates are passed on as they came.
        if (index >= nodeCount)
            ReplyReader::malformed("index " + std::to_string(index) + " names no plan of " + std::to_string(nodeCount));
        indices.push_back(index);
    }
    return indices;
}

}  // namespace ksv
