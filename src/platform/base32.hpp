// Base32 in the RFC 4648 alphabet ("A".."Z", "2".."7"), the form the user's master key is written
// in. Encoding pads with "=" to a multiple of eight characters. Decoding is lenient the way a
// typed key needs: letters in either case, every "=" ignored wherever it stands, and trailing
// bits that make no whole byte dropped; any other character is a FormatError
// "Invalid base32 character: <c>" with the character as it stands in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

std::string base32Encode(const std::uint8_t* data, std::size_t size);
inline std::string base32Encode(const std::vector<std::uint8_t>& bytes) {
    return base32Encode(bytes.data(), bytes.size());
}
std::vector<std::uint8_t> base32Decode(std::string_view text);

}  // namespace ksv
