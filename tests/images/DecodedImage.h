// A TGA file decoded by our decoder and by stb_image, for the image tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Decoded {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels; // top row first
    std::string error;                // empty on success
};

// Our TgaDecoder; its file-order rows (bottom first) are turned over to top first.
Decoded decodeOurs(const std::vector<std::uint8_t>& file);

// stb_image, which already hands rows out top first.
Decoded decodeStb(const std::vector<std::uint8_t>& file);
