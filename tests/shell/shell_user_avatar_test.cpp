// The avatar's initial: one user-perceived character, upper-cased, or none for the icon.
#include <gtest/gtest.h>

#include "shell/user_avatar.hpp"

using namespace ksv;

namespace {

// Would catch a first byte or code unit taken instead of a grapheme (split accents, emoji,
// flags, Hangul jamo), case mapping skipped for non-ASCII, and bad text shown as garbage.
TEST(ShellUserAvatarTest, FirstGraphemeUpperCased) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"émile", "É"},
        {"e\u0301mile", "E\u0301"},           // e with a combining accent stays one character
        {"alice", "A"},
        {"Zoë", "Z"},
        {"ßtraße", "SS"},                      // the full upper-case mapping
        {"\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 team", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"},  // a flag of two code points
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB dev", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},  // a ZWJ sequence
        {"王小明", "王"},
        {"", std::nullopt},
        {"\xFF\xFEname", std::nullopt},
    };
    for (const auto& [name, initial] : cases) EXPECT_EQ(avatarInitial(name), initial) << name;
}

}  // namespace
