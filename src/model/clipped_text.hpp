// Outside text quoted in an error message is cut to a readable length, at a UTF-8 character
// boundary so the message stays valid text for the screens and the log.
#pragma once

#include <string>
#include <string_view>

namespace ksv {

inline std::string clippedText(std::string_view s, std::size_t max = 64) {
    if (s.size() <= max) return std::string(s);
    std::size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return std::string(s.substr(0, cut)) + "...";
}

}  // namespace ksv
