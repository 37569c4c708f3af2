// The RAR 2.0 cipher: a 32-round Feistel network over 16-byte blocks whose keys change after
// every block with the ciphertext, so blocks go strictly in stream order. Encrypting and
// decrypting share the key setup and the rounds; only the round order differs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Clears memory that held a secret; the writes are not optimised away.
void wipeSecret(void* memory, std::size_t length);

class Rar20Cipher {
public:
    // No key: setPassword comes before any block.
    Rar20Cipher() = default;
    explicit Rar20Cipher(std::string_view password) { setPassword(password); }
    ~Rar20Cipher() { clear(); }
    Rar20Cipher(const Rar20Cipher&) = delete;
    Rar20Cipher& operator=(const Rar20Cipher&) = delete;

    // Key setup from the password, done afresh for every encrypted entry. Bytes past the
    // longest password the archive format allows are not used.
    void setPassword(std::string_view password);
    // Forgets the keys; they are made from the password.
    void clear();

    // In place, in stream order; data holds whole blocks.
    void encrypt(std::span<std::uint8_t> data);
    void decrypt(std::span<std::uint8_t> data);

private:
    template <bool Encrypt> void transformBlock(std::uint8_t* block);
    void updateKeys(const std::uint8_t* ciphertext);
    std::uint32_t substitute(std::uint32_t value) const;

    std::array<std::uint32_t, 4> keys{};
    std::array<std::uint8_t, 256> substitution{};
};
