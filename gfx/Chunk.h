// Working record of one 3DS chunk while it is being read.
#pragma once

#include <cstdint>

struct Chunk {
    std::uint32_t id = 0;
    // As stored: header, own data and nested chunks.
    std::uint32_t length = 0;
    // Bytes of this chunk read so far, header included.
    std::uint32_t consumed = 0;
};
