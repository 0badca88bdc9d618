// The names of the row members whose text values travel encrypted between devices: the cipher of
// the sync layer walks them in rows, and the stored-value repair walks the table columns of the
// same names.
#pragma once
#include <array>
#include <string_view>

namespace ksv {

inline constexpr std::array<std::string_view, 12> kEncryptedColumnNames{
    "json", "tags_joined", "comment", "name", "desc", "description",
    "content", "info", "variables_json", "plans_json", "public_tags_json", "value"};

}  // namespace ksv
