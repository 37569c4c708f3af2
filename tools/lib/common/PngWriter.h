// PNG files for the tools (contact sheets, captured frames, converted images).
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Writes 8-bit RGB (channels 3) or RGBA (channels 4) pixels, top row first.
// Returns false and fills error when the file cannot be written.
bool writePng(const std::string& path, int width, int height, int channels,
              std::span<const std::uint8_t> pixels, std::string* error = nullptr);
