/*
 * Fills buffers from OpenSSL's random generator and overwrites memory with OPENSSL_cleanse.
 */
#include "platform/secure_bytes.hpp"

#include <climits>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/errors.hpp"

namespace ksv {

void secureRandomBytes(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        // RAND_bytes takes an int count: with a 32-bit int, 3,000,000,000 bytes go as
        // 2,147,483,647 and then 852,516,353.
        const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(out, chunk) != 1) throw StateError("secure random source failed");
        out += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

void wipeBytes(void* data, std::size_t size) {
    if (data && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace ksv
