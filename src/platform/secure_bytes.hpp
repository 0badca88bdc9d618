// Bytes that must not outlive their use: the process-wide secure random source (OpenSSL's
// generator) and storage that is overwritten before it is given back, for key material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ksv {

// Fills `out` from the secure random source; StateError when the source fails.
void secureRandomBytes(std::uint8_t* out, std::size_t size);

// Overwrites the bytes in a way the compiler may not drop as a dead store.
void wipeBytes(void* data, std::size_t size);
inline void wipeSecret(std::string& text) { wipeBytes(text.data(), text.size()); }
inline void wipeSecret(std::vector<std::uint8_t>& bytes) { wipeBytes(bytes.data(), bytes.size()); }

// An allocator that wipes every block before freeing it, so reallocation and destruction leave
// no copy of a key behind.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        wipeBytes(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace ksv
