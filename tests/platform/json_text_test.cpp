// Reading outside JSON: bad text and hostile nesting must be a FormatError.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/json_text.hpp"

using namespace ksv;

// Nesting up to the limit must parse; one level more must fail before anything walks it.
TEST(JsonTextTest, NestingIsBounded) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(parseJsonText(nested(kMaxJsonDepth)));
    EXPECT_THROW(parseJsonText(nested(kMaxJsonDepth + 1)), FormatError);
    EXPECT_THROW(parseJsonText(nested(100000)), FormatError);
    EXPECT_EQ(parseJsonText(R"({"a":[1,{"b":null}]})", 3)["a"][1]["b"], nullptr);
    EXPECT_THROW(parseJsonText(R"({"a":[1,{"b":null}]})", 2), FormatError);
}

// Text that is not JSON (or not UTF-8) must fail with the reader's own error type.
TEST(JsonTextTest, BadTextIsAFormatError) {
    for (std::string bad : {"", "{", "{\"a\":}", "[1,]", "\"\xC3\x28\"", "nul", "{} x"})
        EXPECT_THROW(parseJsonText(bad), FormatError) << bad;
}
