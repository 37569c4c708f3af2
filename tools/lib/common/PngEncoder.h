// What writePng leaves to the PNG library: pixels it has checked, encoded into
// the file it has opened. libpng/ and stb/ (where libpng is not built) each
// give encodePng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

struct PngImage {
    int width;
    int height;
    int channels;                         // 3 (RGB) or 4 (RGBA)
    std::span<const std::uint8_t> pixels; // top row first, at least height rows
    std::size_t rowBytes() const { return static_cast<std::size_t>(width) * channels; }
};

enum class PngEncoding { Written, OutOfMemory, WriteFailed };

PngEncoding encodePng(std::FILE* file, const PngImage& image);
