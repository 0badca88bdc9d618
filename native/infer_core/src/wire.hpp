// Reading and writing the little-endian byte form of the core's arguments and replies. The reader
// checks every count and length against the bytes that are left, so a damaged request fails with
// a message instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ksv::core {

// A request whose bytes do not follow the encoding.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireReader {
public:
    WireReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    std::int32_t readInt32();
    bool readBool();
    std::string readText();
    // A count of elements each at least `minElementBytes` long: never more than the bytes left
    // can hold.
    std::size_t readCount(std::size_t minElementBytes);
    std::size_t remaining() const { return length_ - pos_; }

private:
    const std::uint8_t* take(std::size_t n, const char* what);
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t pos_ = 0;
};

class WireWriter {
public:
    void writeByte(std::uint8_t b) { bytes_.push_back(b); }
    void writeBool(bool b) { bytes_.push_back(b ? 1 : 0); }
    void writeInt32(std::int32_t v);
    void writeUint32(std::uint32_t v);
    void writeText(const std::string& text);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace ksv::core
