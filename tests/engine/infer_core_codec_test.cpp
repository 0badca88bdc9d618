// The byte form of cascade calls: exact argument bytes, and every kind of reply the bridge reads.
#include <gtest/gtest.h>

#include "engine/infer_core_codec.hpp"

using namespace ksv;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes text(const std::string& s) {
    Bytes out{static_cast<std::uint8_t>(s.size()), static_cast<std::uint8_t>(s.size() >> 8), 0, 0};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
}  // namespace

// Nodes come before flags whatever the argument order, with little-endian counts and lengths,
// one-byte bools and a presence byte before a parent id.
TEST(InferCoreCodecTest, EncodesNodesThenFlags) {
    const std::string id36 = "0190f5a2-7c3e-7b1a-9d4e-2f6a8b0c1d2e";
    const std::string parent = "0190f5a2-7c3e-7b1a-9d4e-000000000001";
    struct Case {
        const char* name;
        std::vector<PlanOutputFlag> flags;
        std::vector<PlanNode> nodes;
        Bytes expected;
    } cases[] = {
        {"empty", {}, {}, Bytes{0, 0, 0, 0, 0, 0, 0, 0}},
        {"no parent",
         {{true}},
         {{id36, std::nullopt, false, true}},
         concat({{1, 0, 0, 0}, text(id36), {0}, {0, 1}, {1, 0, 0, 0}, {1}})},
        {"with parent",
         {{false}, {true}},
         {{parent, std::nullopt, true, false}, {id36, parent, false, true}},
         concat({{2, 0, 0, 0}, text(parent), {0}, {1, 0}, text(id36), {1}, text(parent), {0, 1}, {2, 0, 0, 0}, {0, 1}})},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeCascadeArguments(c.flags, c.nodes), c.expected) << c.name;
    // A 36-character id is its length 36 and then its 36 bytes.
    const Bytes one = encodeCascadeArguments({{false}}, {{id36, std::nullopt, false, false}});
    EXPECT_EQ(Bytes(one.begin() + 4, one.begin() + 8), (Bytes{36, 0, 0, 0}));
    EXPECT_EQ(std::string(one.begin() + 8, one.begin() + 44), id36);
}

// Answers present, empty or absent are read as such; indices are little-endian and must name
// one of the plans sent.
TEST(InferCoreCodecTest, ReadsAnswers) {
    using Answer = std::optional<std::vector<std::uint32_t>>;
    struct Case {
        Bytes reply;
        Answer expected;
    } cases[] = {
        {{0, 0}, std::nullopt},
        {{0, 1, 0, 0, 0, 0}, std::vector<std::uint32_t>{}},
        {{0, 1, 2, 0, 0, 0, 1, 0, 0, 0, 0x2C, 0x01, 0, 0}, std::vector<std::uint32_t>{1, 300}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeCascadeReply(c.reply, 301), c.expected);
}

// Failure replies carry the library's message under the bridge's own wording; damaged or
// unknown replies fail instead of yielding indices the caller would apply.
TEST(InferCoreCodecTest, RejectsFailuresAndDamagedReplies) {
    using K = InferCoreError::Kind;
    struct Case {
        const char* name;
        Bytes reply;
        K kind;
        std::string message;
    } cases[] = {
        {"error", concat({{1}, text("bad input")}), K::error, "The inference core could not answer: bad input"},
        {"panic", concat({{2}, text("boom")}), K::panic, "The inference core failed: boom"},
        {"refused", concat({{3}, text("no function 9")}), K::refused, "The inference core refused the call: no function 9"},
        {"error without message", {1}, K::error, "The inference core could not answer"},
        {"message longer than reply", {2, 50, 0, 0, 0, 'x'}, K::panic, "The inference core failed"},
        {"unknown kind", {7, 0}, K::unsupported, "Unsupported message from the inference core: kind byte 7"},
        {"empty", {}, K::malformed, "Malformed reply from the inference core: it is empty"},
        {"no presence byte", {0}, K::malformed, "Malformed reply from the inference core: it ends early"},
        {"bad bool", {0, 2}, K::malformed, "Malformed reply from the inference core: a flag byte is 2"},
        {"count too large", {0, 1, 3, 0, 0, 0, 1, 0, 0, 0}, K::malformed,
         "Malformed reply from the inference core: the answer's count 3 does not match its 4 bytes"},
        {"negative count", {0, 1, 0xFF, 0xFF, 0xFF, 0xFF}, K::malformed,
         "Malformed reply from the inference core: the answer's count -1 does not match its 0 bytes"},
        {"index beyond the plans", {0, 1, 1, 0, 0, 0, 3, 0, 0, 0}, K::malformed,
         "Malformed reply from the inference core: index 3 names no plan of 3"},
        {"bytes after absent", {0, 0, 9}, K::malformed,
         "Malformed reply from the inference core: bytes follow an absent answer"},
    };
    for (const auto& c : cases) {
        try {
            decodeCascadeReply(c.reply, 3);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InferCoreError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}
