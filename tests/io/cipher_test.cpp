// The RAR 2.0 cipher against known answers that an independent script
// (vectors/rar20_cipher_vectors.py) computed from the format's description:
// key setup for passwords of 1, 8 and 17 characters, then three blocks.
#include "demo_engine/io/rar20cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Vector {
    std::string password;
    Bytes plaintext;
    Bytes ciphertext;
};

// Takes two digits per byte, so "0aff" becomes 0x0a, 0xff. An odd last digit is dropped by the i +
// 1 bound, and an empty string gives no bytes.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<Vector> knownAnswers() {
    std::ifstream in(BROLVANE_SOURCE_DIR "/tests/io/vectors/rar20_cipher_vectors.txt");
    std::vector<Vector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        // A line holds password, plaintext and ciphertext, separated by tabs, with the last two in
        // hex.
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        vectors.push_back({line.substr(0, first),
                           fromHex(line.substr(first + 1, second - first - 1)),
                           fromHex(line.substr(second + 1))});
    }
    return vectors;
}

TEST(Rar20CipherTest, KnownAnswersForPasswordsOf1And8And17Characters) {
    const std::vector<Vector> vectors = knownAnswers();
    std::vector<std::size_t> lengths;
    for (const Vector& vector : vectors)
        lengths.push_back(vector.password.size());
    // A vector file that cannot be opened gives an empty list, and the loop below would then pass
    // without testing anything. This check stops that.
    ASSERT_EQ(lengths, (std::vector<std::size_t>{1, 8, 17}));
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.password);
        Bytes data = vector.plaintext;
        Rar20Cipher(vector.password).encrypt(data);
        EXPECT_EQ(data, vector.ciphertext);
        // Decryption starts from a newly set up cipher, so no state that encrypt may have changed
        // carries over. At this point data holds the ciphertext.
        Rar20Cipher(vector.password).decrypt(data);
        EXPECT_EQ(data, vector.plaintext);
    }
}

} // namespace
