/*
 * Derives cipher state from a password and runs 16-byte blocks through it in place. The setup
 * shuffles the substitution table, then encrypts the padded password itself to stir the keys. Both
 * directions share transformBlock and then pass the block's ciphertext to updateKeys, so the two
 * sides of a stream hold the same keys at each block.
 */
#include "demo_engine/io/rar20cipher.h"

#include "demo_engine/io/crc32.h"
#include "demo_engine/io/rar20format.h"
#include "demo_engine/io/rarextract.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using rarformat::kCipherBlock;
using rarformat::kCipherRounds;

std::uint32_t loadLe32(const std::uint8_t* bytes) {
    // Each byte is widened before its shift: a promoted byte is a signed int, which 0x80 << 24
    // would not fit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void storeLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

void wipeSecret(void* memory, std::size_t length) {
    volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(memory);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = 0;
}

void Rar20Cipher::setPassword(std::string_view password) {
    // The setup reads one byte past an odd-length password: the zero of the work buffer.
    std::array<std::uint8_t, 256> work{};
    const std::size_t length = std::min(password.size(), kRarMaxPassword);
    std::memcpy(work.data(), password.data(), length);
    // Both tables restart from the constants because the steps below change them in place;
    // otherwise the previous password would leak into this key.
    keys = rarformat::kInitialKeys;
    substitution = rarformat::kInitialSubstitution;
    const auto& crc = crc32Table();
    for (std::uint32_t j = 0; j < 256; ++j) {
        for (std::size_t i = 0; i < length; i += 2) {
            // The mask wraps the unsigned difference: byte 65 with j = 70 gives index 251.
            std::uint32_t x = crc[(work[i] - j) & 0xFF] & 0xFF;
            const std::uint32_t y = crc[(work[i + 1] + j) & 0xFF] & 0xFF;
            // x walks upwards modulo 256 until it meets y, so 250 to 3 takes nine swaps. Swaps
            // only reorder the table, so no value is lost.
            for (std::uint32_t k = 1; x != y; ++k) {
                std::swap(substitution[x], substitution[(x + i + k) & 0xFF]);
                x = (x + 1) & 0xFF;
            }
        }
    }
    // Run for its effect on the keys; the output is discarded. The length rounds up to whole
    // blocks: 20 becomes 32, while 0 stays 0 and leaves the initial keys.
    encrypt(std::span(work).first((length + kCipherBlock - 1) / kCipherBlock * kCipherBlock));
    wipeSecret(work.data(), work.size());
}

void Rar20Cipher::clear() {
    wipeSecret(keys.data(), sizeof keys);
    wipeSecret(substitution.data(), sizeof substitution);
}

void Rar20Cipher::encrypt(std::span<std::uint8_t> data) {
    for (std::size_t i = 0; i + kCipherBlock <= data.size(); i += kCipherBlock) {
        transformBlock<true>(&data[i]);
        updateKeys(&data[i]);
    }
}

void Rar20Cipher::decrypt(std::span<std::uint8_t> data) {
    for (std::size_t i = 0; i + kCipherBlock <= data.size(); i += kCipherBlock) {
        // The block is overwritten in place, but updateKeys needs its ciphertext, so a copy is
        // taken first.
        std::array<std::uint8_t, kCipherBlock> ciphertext{};
        std::memcpy(ciphertext.data(), &data[i], kCipherBlock);
        transformBlock<false>(&data[i]);
        updateKeys(ciphertext.data());
    }
}

std::uint32_t Rar20Cipher::substitute(std::uint32_t value) const {
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i)
        result |= static_cast<std::uint32_t>(substitution[(value >> (8 * i)) & 0xFF]) << (8 * i);
    return result;
}

void Rar20Cipher::updateKeys(const std::uint8_t* ciphertext) {
    const auto& crc = crc32Table();
    // Key j takes bytes j, j + 4, j + 8 and j + 12, so key 1 takes 1, 5, 9 and 13.
    for (std::size_t m = 0; m < 4; ++m)
        for (std::size_t j = 0; j < 4; ++j)
            keys[j] ^= crc[ciphertext[4 * m + j]];
}

// Load with the keys, run the rounds (backwards to decrypt), store with the keys.
template <bool Encrypt> void Rar20Cipher::transformBlock(std::uint8_t* block) {
    std::uint32_t a = loadLe32(block) ^ keys[0];
    std::uint32_t b = loadLe32(block + 4) ^ keys[1];
    std::uint32_t c = loadLe32(block + 8) ^ keys[2];
    std::uint32_t d = loadLe32(block + 12) ^ keys[3];
    for (std::uint32_t r = 0; r < kCipherRounds; ++r) {
        // Decryption starts with round 31's key, keys[3], and ends with keys[0].
        const std::uint32_t key = keys[(Encrypt ? r : kCipherRounds - 1 - r) % 4];
        const std::uint32_t t1 = (c + std::rotl(d, 11)) ^ key;
        const std::uint32_t t2 = (d ^ std::rotl(c, 17)) + key;
        // c and d move on unchanged into a and b, so decryption can recompute t1 and t2 and cancel
        // the XOR; substitute needs no inverse.
        const std::uint32_t nextC = a ^ substitute(t1);
        const std::uint32_t nextD = b ^ substitute(t2);
        a = c;
        b = d;
        c = nextC;
        d = nextD;
    }
    // The halves are stored swapped, so decryption's load puts them where its first round can undo
    // the last one.
    storeLe32(block, c ^ keys[0]);
    storeLe32(block + 4, d ^ keys[1]);
    storeLe32(block + 8, a ^ keys[2]);
    storeLe32(block + 12, b ^ keys[3]);
}
