// The RAR 2.0 cipher, encrypting side: a 32-round Feistel network over 16-byte blocks whose
// keys change after every block with the ciphertext, so blocks go strictly in stream order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

class Rar20Cipher {
public:
    // Key setup from the password, done afresh for every encrypted entry.
    explicit Rar20Cipher(std::string_view password);

    // Encrypts data in place; its size must be a multiple of 16.
    void encrypt(std::span<std::uint8_t> data);

private:
    void encryptBlock(std::uint8_t* block);
    void updateKeys(const std::uint8_t* ciphertext);
    std::uint32_t substitute(std::uint32_t x) const;

    std::array<std::uint32_t, 4> keys_{};
    std::array<std::uint8_t, 256> substitution_{};
};
