// TGA files for the tools: true-colour, uncompressed (type 2) or run-length (type 10).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class TgaCompression { Uncompressed, RunLength };

// Encodes 8-bit RGB (channels 3) or RGBA (channels 4) pixels given top row first. The file is
// written bottom row first with a bottom-left origin, the usual TGA layout, so a reader that keeps
// file row order hands OpenGL the bottom row as t = 0 and the picture appears upright. Run-length
// packets never cross a row end. Returns an empty vector for a bad size or too few pixels.
std::vector<std::uint8_t> encodeTga(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels,
                                    TgaCompression compression);

// encodeTga written to path. Returns false and fills error when it cannot be done.
bool writeTga(const std::string& path, int width, int height, int channels,
              std::span<const std::uint8_t> pixels, TgaCompression compression,
              std::string* error = nullptr);
