// Chooses the decoder of an image file by its name and keeps the last error.
#pragma once

#include "gfx/TgaDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// 1 when the last dot-separated piece of the name is "tga" in any case, else 0.
int fileTypeOf(std::string_view fileName);

class ImageLoader {
public:
    // The name only chooses the decoder; data and size are the whole file.
    // On success the caller owns the pixels.
    bool load(std::string_view fileName, const std::uint8_t* data, std::size_t size, int& width,
              int& height, int& bitsPerPixel, std::vector<std::uint8_t>& pixels);
    // As load, but shows nothing, so that it can run on any thread: after a
    // failure, showFailure shows on the main thread what load would have shown.
    bool decode(std::string_view fileName, const std::uint8_t* data, std::size_t size, int& width,
                int& height, int& bitsPerPixel, std::vector<std::uint8_t>& pixels);
    void showFailure() const;
    const char* errorMessage() const { return message; }

private:
    TgaDecoder tga;
    const char* message = "";
    bool decoderFailed = false; // the decoder has a box of its own to show
};
