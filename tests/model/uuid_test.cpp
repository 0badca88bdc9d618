// The Uuid value: its text, JSON and route forms, strict decoding, errors and v7 generation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/uuid.hpp"
#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using nlohmann::json;

namespace {
template <typename E>
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

// Parsing accepts any case and dashes anywhere; printing is lower case 8-4-4-4-12.
TEST(UuidTest, ParseAndPrint) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"0192F4A1-7B3C-7D4E-8F00-1A2B3C4D5E6F", "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f"},
        {"0192f4a17b3c7d4e8f001a2b3c4d5e6f", "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f"},
        {"0-192f4a17b3c7d4e8f001a2b3c4d5e6f--", "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f"},
    };
    for (auto& c : cases) EXPECT_EQ(Uuid::parse(c.in).toString(), c.out) << c.in;
}

// The error texts of the wrong lengths name exactly what was passed in.
TEST(UuidTest, ErrorTexts) {
    std::string d31 = "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6";
    std::string d33 = "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f0";
    EXPECT_EQ(errorOf<ArgumentError>([&] { Uuid::parse(d31); }), "Invalid UUID string: " + d31);
    EXPECT_EQ(errorOf<ArgumentError>([&] { Uuid::parse(d33); }), "Invalid UUID string: " + d33);
    EXPECT_EQ(errorOf<ArgumentError>([] { Uuid::fromBytes(std::vector<std::uint8_t>(15)); }),
              "UUID must be 16 bytes, got 15");
    EXPECT_THROW(Uuid::parse("zz92f4a17b3c7d4e8f001a2b3c4d5e6f"), FormatError);
    // JSON and route forms that decode to other than 16 bytes report the byte count.
    EXPECT_EQ(errorOf<ArgumentError>([] { Uuid::fromJson(json("AAAA")); }), "UUID must be 16 bytes, got 3");
    EXPECT_EQ(errorOf<ArgumentError>([] { Uuid::fromBase64Url("AAAA"); }), "UUID must be 16 bytes, got 3");
    EXPECT_EQ(errorOf<ArgumentError>([] { Uuid::fromJson(json::array({1, 2})); }), "UUID must be 16 bytes, got 2");
}

// Strict base64: characters outside the alphabet and misplaced padding are errors, never
// skipped; the route form takes only the URL-safe alphabet.
TEST(UuidTest, StrictBase64) {
    Uuid u = Uuid::parse("fbffbf00-1122-3344-5566-778899aabbcc");
    std::string std64 = u.toJson(), url = u.toBase64Url();
    ASSERT_NE(std64.find_first_of("+/"), std::string::npos) << "fixture must use the differing letters";
    const char* bad[] = {"AAAAAAAAAAAAAAAAAAAAA===", "AAAAAAAAAAAAAAAAAAAA=AA=", "AAAAAAAAAAAAAAAAAAAA AA==",
                         "AAAAAAAAAAAAAAAAAAAAAA=", "AAAAAAAAAAAAAAAAAAAAA*=="};
    for (auto* b : bad) EXPECT_THROW(Uuid::fromJson(json(b)), FormatError) << b;
    EXPECT_THROW(Uuid::fromBase64Url(std64.substr(0, 22)), FormatError);  // "+" or "/" in a route
    EXPECT_THROW(Uuid::fromJson(json(url + "==")), FormatError);          // "-" or "_" in JSON
    EXPECT_EQ(Uuid::fromBase64Url(url), u);
    EXPECT_EQ(Uuid::fromJson(json(std64)), u);
    EXPECT_EQ(base64::decode("Zm9vYg=="), (std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}));
    EXPECT_EQ(base64::encode(std::vector<std::uint8_t>{'f', 'o', 'o', 'b', 'a'}), "Zm9vYmE=");
}

// Every form reads back equal; the lengths and padding are as the forms define them.
TEST(UuidTest, FormsRoundTrip) {
    for (int i = 0; i < 50; ++i) {
        Uuid u = Uuid::generate();
        EXPECT_EQ(Uuid::parse(u.toString()), u);
        EXPECT_EQ(Uuid::fromJson(json(u.toJson())), u);
        EXPECT_EQ(Uuid::fromBase64Url(u.toBase64Url()), u);
        EXPECT_EQ(u.toJson().size(), 24u);
        EXPECT_TRUE(u.toJson().ends_with("=="));
        EXPECT_EQ(u.toBase64Url().size(), 22u);
        EXPECT_EQ(u.toBase64Url().find('='), std::string::npos);
        EXPECT_EQ(Uuid::fromJson(json(u.toBytes())), u);  // a byte list
    }
}

// JSON readings that stand for "no id": zero from fromJson, none from the or-null reader except
// for texts.
TEST(UuidTest, MissingValuesInJson) {
    for (const json& v : {json(nullptr), json(""), json("null"), json(42), json::object()})
        EXPECT_EQ(Uuid::fromJson(v), Uuid::zero()) << v.dump();
    EXPECT_EQ(uuidFromJsonOrNull(json(nullptr)), std::nullopt);
    EXPECT_EQ(uuidFromJsonOrNull(json(42)), std::nullopt);
    EXPECT_EQ(uuidFromJsonOrNull(json("")), Uuid::zero());
    EXPECT_TRUE(uuidToJson(std::nullopt).is_null());
}

// Equality by content, also against the byte lists SQL hands back; hashing agrees.
TEST(UuidTest, EqualityAndHash) {
    Uuid a = Uuid::parse("0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f");
    Uuid b = Uuid::fromBytes(a.toBytes());
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Uuid>{}(a), std::hash<Uuid>{}(b));
    EXPECT_TRUE(a == a.toBytes());
    auto shorter = a.toBytes();
    shorter.pop_back();
    EXPECT_FALSE(a == shorter);
    EXPECT_NE(a, Uuid::generate());
    auto bytes = a.toBytes();
    bytes[0] = 0xff;  // a copy: the value cannot be changed through it
    EXPECT_EQ(a.toString().substr(0, 2), "01");
}

// Version 7 layout: the millisecond clock big-endian in the first six bytes, version nibble 7,
// variant bits 10, and ids generated one after the other sort in creation order, also many
// within one millisecond.
TEST(UuidTest, Version7LayoutAndOrder) {
    // Ahead of the real clock, which other tests of this process may have generated ids with.
    test::FakeClockScope fake(SystemClock().now() + std::chrono::hours(1));
    auto ms = toEpochMs(fake.clock().now());
    Uuid prev = Uuid::generate();
    for (int i = 0; i < 1000; ++i) {
        Uuid u = Uuid::generate();
        auto& b = u.bytes();
        std::int64_t t = 0;
        for (int k = 0; k < 6; ++k) t = (t << 8) | b[k];
        EXPECT_EQ(t, ms);
        EXPECT_EQ(b[6] >> 4, 7);
        EXPECT_EQ(b[8] >> 6, 2);
        EXPECT_LT(prev, u);
        prev = u;
        if (i == 500) {
            fake.clock().advance(std::chrono::milliseconds(3));
            ms += 3;
        }
    }
}
