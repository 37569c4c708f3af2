// The RAR 2.0 cipher against known answers that an independent script
// (vectors/rar20_cipher_vectors.py, written from the format's description)
// computed: key setup for passwords of 1, 8 and 17 characters, then three
// blocks encrypted in stream order.
#include "demo_engine/io/rar20cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct KnownAnswer {
    const char* password;
    const char* plaintext; // hex
    const char* ciphertext;
};

// As the script prints them.
const KnownAnswer kKnownAnswers[] = {
    {"x",
     "00000000000000000000000000000000"
     "000102030405060708090a0b0c0d0e0f"
     "516f7276696b27732061726368697665",
     "e986a9717a6f5f3a2573f9ce8e40bdd7"
     "8a9b4fd11fd91fb497fb032bbdb5663e"
     "c76c5357fdb75d3c4a660f21ecaed044"},
    {"Tr0ub4dr",
     "00000000000000000000000000000000"
     "000102030405060708090a0b0c0d0e0f"
     "516f7276696b27732061726368697665",
     "ee7bd6553516cff5e0695781aaadf343"
     "5f0e67cc03532144f97e161d5d27caac"
     "52bd3c87662199bc542d5e933a554e87"},
    {"correct horse bat",
     "00000000000000000000000000000000"
     "000102030405060708090a0b0c0d0e0f"
     "516f7276696b27732061726368697665",
     "5d1f318c3ee0baaa791104d51dde06d4"
     "628103ed498eea8a91a370fff53dc16a"
     "a453d14cdfd246583720720003606a2e"},
};

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Rar20CipherTest, KnownAnswersForPasswordsOf1And8And17Characters) {
    for (const KnownAnswer& answer : kKnownAnswers) {
        SCOPED_TRACE(answer.password);
        const Bytes plaintext = fromHex(answer.plaintext);
        Bytes data = plaintext;
        Rar20Cipher(answer.password).encrypt(data);
        EXPECT_EQ(data, fromHex(answer.ciphertext));
        Rar20Cipher(answer.password).decrypt(data);
        EXPECT_EQ(data, plaintext);
    }
}

} // namespace
