// Base64 in its standard and URL-safe alphabets. Decoding is strict: a character outside the
// alphabet, a misplaced "=", or a length that is not a multiple of four is a FormatError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ksv::base64 {

enum class Alphabet { standard, urlSafe };

std::string encode(const std::uint8_t* data, std::size_t size, Alphabet alphabet = Alphabet::standard,
                   bool pad = true);
inline std::string encode(const std::vector<std::uint8_t>& bytes, Alphabet alphabet = Alphabet::standard,
                          bool pad = true) {
    return encode(bytes.data(), bytes.size(), alphabet, pad);
}
std::vector<std::uint8_t> decode(std::string_view text, Alphabet alphabet = Alphabet::standard);

}  // namespace ksv::base64
