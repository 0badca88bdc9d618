/*
 * Formats a colour as fixed-width text with eight lower-case hex digits.
 */
#include "model/color.hpp"

#include <cstdio>

namespace ksv {

std::string Color::toString() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "Color(0x%08x)", static_cast<unsigned>(argb_));
    return buf;
}

}  // namespace ksv
