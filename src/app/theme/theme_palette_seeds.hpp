// The theme colours the appearance settings offer, in the order they are shown; the first is the
// default seed (SettingsModel::kDefaultThemeColor).
#pragma once

#include <array>
#include <cstdint>

namespace ksv::theme {

inline constexpr std::array<std::int64_t, 6> themeColorPalette = {
    0xFF2196F3,  // blue
    0xFF9C27B0,  // purple
    0xFFE91E63,  // pink
    0xFFFF5722,  // deep orange
    0xFF4CAF50,  // green
    0xFF4A8B9F,  // grey-blue
};

}  // namespace ksv::theme
