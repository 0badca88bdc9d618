/*
 * Encodes and decodes integers byte by byte, so the format does not depend on the host's byte
 * order. Every read goes through take, which moves the position only after its length check, and
 * texts and counts build on readInt32. Bad input ends in a WireError.
 */
#include "wire.hpp"

#include <cstring>
#include <limits>

namespace ksv::core {

const std::uint8_t* WireReader::take(std::size_t n, const char* what) {
    if (n > remaining()) {
        throw WireError(std::string("truncated request: ") + what + " needs " + std::to_string(n) + " bytes at offset " +
                        std::to_string(pos_) + ", " + std::to_string(remaining()) + " left");
    }
    const std::uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

std::int32_t WireReader::readInt32() {
    const std::uint8_t* p = take(4, "an integer");
    // Each byte is widened to unsigned before the shift, since shifting a promoted int by 24 could
    // reach its sign bit.
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

bool WireReader::readBool() {
    const std::uint8_t b = *take(1, "a bool");
    if (b > 1) throw WireError("a bool byte must be 0 or 1, got " + std::to_string(b));
    return b == 1;
}

std::string WireReader::readText() {
    const std::int32_t n = readInt32();
    if (n < 0) throw WireError("negative text length " + std::to_string(n));
    // The length was checked as non-negative first; cast to size_t, a negative one would become
    // huge.
    const std::uint8_t* p = take(static_cast<std::size_t>(n), "a text");
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::size_t WireReader::readCount(std::size_t minElementBytes) {
    const std::int32_t n = readInt32();
    if (n < 0) throw WireError("negative count " + std::to_string(n));
    const auto count = static_cast<std::size_t>(n);
    // Dividing avoids the overflow a multiplication could have. With 20 bytes left and 7 per
    // element, 20 / 7 gives 2, so a count of 3 is refused before the caller allocates for it.
    if (minElementBytes > 0 && count > remaining() / minElementBytes)
        throw WireError("count " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) + " bytes left");
    return count;
}

void WireWriter::writeInt32(std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    writeUint32(u);
}

void WireWriter::writeUint32(std::uint32_t u) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(u >> shift));
}

void WireWriter::writeText(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw WireError("text too long to encode");
    writeInt32(static_cast<std::int32_t>(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

}  // namespace ksv::core
