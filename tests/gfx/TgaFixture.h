// Small TGA files built byte by byte, so a test shows the bytes that matter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct TgaFixture {
    std::vector<std::uint8_t> bytes;

    // An 18-byte header without ID field, colour map or origin.
    static TgaFixture header(std::uint8_t imageType, std::uint16_t width, std::uint16_t height,
                             std::uint8_t depth, std::uint8_t descriptor = 0) {
        TgaFixture file;
        file.bytes.assign(18, 0);
        file.bytes[2] = imageType;
        file.bytes[12] = static_cast<std::uint8_t>(width);
        file.bytes[13] = static_cast<std::uint8_t>(width >> 8);
        file.bytes[14] = static_cast<std::uint8_t>(height);
        file.bytes[15] = static_cast<std::uint8_t>(height >> 8);
        file.bytes[16] = depth;
        file.bytes[17] = descriptor;
        return file;
    }

    TgaFixture& add(std::initializer_list<std::uint8_t> data) {
        bytes.insert(bytes.end(), data);
        return *this;
    }
    TgaFixture& addRepeated(std::size_t count, std::initializer_list<std::uint8_t> pixel) {
        for (std::size_t i = 0; i < count; ++i)
            add(pixel);
        return *this;
    }
    TgaFixture& set(std::size_t offset, std::uint8_t value) {
        bytes[offset] = value;
        return *this;
    }
};
