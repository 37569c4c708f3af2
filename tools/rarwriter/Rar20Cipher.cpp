/*
 * Turns a password into four key words and a shuffled substitution table, then encrypts 16-byte
 * blocks in place with them. Each block's ciphertext is fed back into the keys, so the object is a
 * running stream state: the same plaintext encrypts differently later on, and splitting data over
 * several encrypt calls gives the same bytes as one call. The CRC table serves here only as a
 * mixing table, for the setup and the key feedback.
 */
#include "tools/rarwriter/Rar20Cipher.h"

#include "tools/rarwriter/Crc32.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

// Fixed values of the format: the initial key words and substitution table of RAR 2.0.
constexpr std::array<std::uint32_t, 4> kInitialKeys = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u,
                                                       0xA4E7F123u};
constexpr std::array<std::uint8_t, 256> kInitialSubstitution = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177,
    233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,
    246, 13,  216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,
    91,  163, 178, 202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144,
    32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174,
    251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200,
    31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,
    226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238,
    39,  134, 59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201,
    133, 74,  64,  20,  129, 224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180,
    58,  10,  118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161,
    56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225, 0,   46,  169, 186,
    68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184, 160, 96,  109, 37,  30,
    106, 140, 104, 150, 5,   204, 117, 112, 84};

constexpr int kRounds = 32;
constexpr std::size_t kBlockSize = 16;

std::uint32_t loadWord(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Lowest byte first, whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
void storeWord(std::uint8_t* p, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(w >> (8 * i));
    }
}

} // namespace

Rar20Cipher::Rar20Cipher(std::string_view password) {
    // The setup reads one byte past an odd-length password: the zero of the work buffer.
    std::array<std::uint8_t, 256> work{};
    // At most 254 bytes pass. Then the pair read at i + 1 and the last block of the key setup,
    // bytes 240 to 255, stay inside work.
    if (password.size() > work.size() - 2) {
        throw std::invalid_argument("password too long");
    }
    std::copy(password.begin(), password.end(), work.begin());
    keys_ = kInitialKeys;
    substitution_ = kInitialSubstitution;
    const auto& crc = crc32Table();
    const std::size_t length = password.size();
    for (std::uint32_t j = 0; j < 256; ++j) {
        for (std::size_t i = 0; i < length; i += 2) {
            // The subtraction is unsigned and masked, so it wraps: 0x41 - 0x42 gives index 0xFF.
            std::uint32_t x = crc[(work[i] - j) & 0xFF] & 0xFF;
            const std::uint32_t y = crc[(work[i + 1] + j) & 0xFF] & 0xFF;
            // x steps upwards modulo 256 until it meets y, so the loop ends after at most 255
            // swaps, or makes none when they start equal. Swapping only reorders the table and
            // loses no value.
            for (std::uint32_t k = 1; x != y; ++k) {
                std::swap(substitution_[x], substitution_[(x + i + k) & 0xFF]);
                x = (x + 1) & 0xFF;
            }
        }
    }
    // Runs after the shuffle because it uses the finished table. The zero-padded password is
    // encrypted only for its effect on keys_; the resulting bytes are dropped. An empty password
    // skips both loops and keeps the initial values.
    for (std::size_t i = 0; i < length; i += kBlockSize) {
        encryptBlock(&work[i]);
    }
}

void Rar20Cipher::encrypt(std::span<std::uint8_t> data) {
    // Checked before the first block, so a rejected buffer is left unchanged. Empty data passes
    // and does nothing.
    if (data.size() % kBlockSize != 0) {
        throw std::invalid_argument("cipher data must be whole blocks");
    }
    for (std::size_t i = 0; i < data.size(); i += kBlockSize) {
        encryptBlock(&data[i]);
    }
}

std::uint32_t Rar20Cipher::substitute(std::uint32_t x) const {
    return std::uint32_t{substitution_[x & 0xFF]} |
           std::uint32_t{substitution_[(x >> 8) & 0xFF]} << 8 |
           std::uint32_t{substitution_[(x >> 16) & 0xFF]} << 16 |
           std::uint32_t{substitution_[x >> 24]} << 24;
}

void Rar20Cipher::encryptBlock(std::uint8_t* block) {
    std::uint32_t a = loadWord(block) ^ keys_[0];
    std::uint32_t b = loadWord(block + 4) ^ keys_[1];
    std::uint32_t c = loadWord(block + 8) ^ keys_[2];
    std::uint32_t d = loadWord(block + 12) ^ keys_[3];
    for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t key = keys_[round & 3];
        const std::uint32_t t1 = (c + std::rotl(d, 11)) ^ key;
        const std::uint32_t t2 = (d ^ std::rotl(c, 17)) + key;
        const std::uint32_t nextC = a ^ substitute(t1);
        const std::uint32_t nextD = b ^ substitute(t2);
        a = c;
        b = d;
        c = nextC;
        d = nextD;
    }
    // The halves are written crosswise, c and d before a and b. That lets decryption run the same
    // rounds with the round keys in reverse order.
    storeWord(block, c ^ keys_[0]);
    storeWord(block + 4, d ^ keys_[1]);
    storeWord(block + 8, a ^ keys_[2]);
    storeWord(block + 12, b ^ keys_[3]);
    // Must follow the stores, because it reads the ciphertext from block.
    updateKeys(block);
}

void Rar20Cipher::updateKeys(const std::uint8_t* ciphertext) {
    const auto& crc = crc32Table();
    for (int m = 0; m < 4; ++m) {
        for (int j = 0; j < 4; ++j) {
            // Key word j takes in bytes j, j + 4, j + 8 and j + 12, so all 16 ciphertext bytes
            // affect the next block's keys.
            keys_[j] ^= crc[ciphertext[4 * m + j]];
        }
    }
}
