// Bounds-checked little-endian reads over a file held in memory. A read that
// cannot be satisfied yields 0 and sets the end flag; nothing ever reads
// outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class ByteReader {
public:
    // The data is borrowed and must outlive the reader.
    ByteReader(const std::uint8_t* data, std::size_t size);

    std::uint8_t readByte();
    std::uint16_t readU16();
    std::uint32_t readU32();
    float readFloat();
    // Zero-terminated; at most 255 characters are kept (a 256th byte ends the
    // string and is consumed).
    std::string readString();
    // Moves on by n when n > 0 bytes remain; otherwise nothing moves and the
    // end flag is left alone.
    void skip(std::uint32_t n);

    std::uint32_t lastReadSize() const { return lastRead; }
    bool atEnd() const { return ended; }
    std::size_t position() const { return offset; }

private:
    bool canRead(std::size_t width) const;
    std::uint32_t readLittleEndian(std::size_t width);

    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset = 0;
    std::uint32_t lastRead = 0;
    bool ended = false;
};
