// A display colour as plans store it: one 32-bit ARGB value, alpha in bits 24 to 31, then red,
// green and blue, 8 bits each, in sRGB. The channels read as fractions of 255.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ksv {

class Color {
public:
    constexpr Color() = default;
    explicit constexpr Color(std::uint32_t argb) : argb_(argb) {}
    static constexpr Color fromArgb(int a, int r, int g, int b) {
        return Color(static_cast<std::uint32_t>(((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF)));
    }

    constexpr std::uint32_t argb() const { return argb_; }
    constexpr int alpha8() const { return static_cast<int>(argb_ >> 24); }
    constexpr int red8() const { return static_cast<int>((argb_ >> 16) & 0xFF); }
    constexpr int green8() const { return static_cast<int>((argb_ >> 8) & 0xFF); }
    constexpr int blue8() const { return static_cast<int>(argb_ & 0xFF); }
    constexpr double alpha() const { return alpha8() / 255.0; }
    constexpr double red() const { return red8() / 255.0; }
    constexpr double green() const { return green8() / 255.0; }
    constexpr double blue() const { return blue8() / 255.0; }

    // "Color(0xffff0000)"
    std::string toString() const;
    std::size_t hash() const { return std::hash<std::uint32_t>{}(argb_); }
    friend constexpr bool operator==(Color, Color) = default;

private:
    std::uint32_t argb_ = 0;
};

}  // namespace ksv
