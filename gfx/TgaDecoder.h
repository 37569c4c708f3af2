// Decoder of true-colour TGA files (image types 2 and 10, 8, 24 or 32 bits,
// no ID field, no colour map) into tightly packed R, G, B (, A) bytes.
// Sides above 4096 pixels are refused as an invalid header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TgaDecoder {
public:
    // Width, height and bits are reported as soon as the header is read, also
    // when decoding then fails. Pixels are handed out only on success.
    bool decode(const std::uint8_t* data, std::size_t size, int& width, int& height,
                int& bitsPerPixel, std::vector<std::uint8_t>& pixels);
    bool decodeUncompressed(const std::uint8_t* data, std::size_t size, int& width, int& height,
                            int& bitsPerPixel, std::vector<std::uint8_t>& pixels);
    bool decodeRunLength(const std::uint8_t* data, std::size_t size, int& width, int& height,
                         int& bitsPerPixel, std::vector<std::uint8_t>& pixels);

    // Shows "ErrorMsg: <message>" (caption "TEST") and returns the message.
    const char* showError() const;
    const char* errorMessage() const { return message; }

private:
    bool fail(const char* reason);

    const char* message = "";
};
