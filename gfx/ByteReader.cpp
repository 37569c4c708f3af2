/*
 * Decodes little-endian integers, floats and zero-terminated strings from a borrowed buffer,
 * moving one shared offset forward. The fixed-width reads go through readLittleEndian, which
 * checks the range first, so a read that does not fit leaves the offset where it was. The end flag
 * is not cleared once set, so a caller can make several reads and test it once afterwards.
 */
#include "gfx/ByteReader.h"

#include <cstring>

namespace {
constexpr std::size_t kMaxStringLength = 255;
}

ByteReader::ByteReader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

// Compares width with the bytes that remain: offset + width could wrap round for a huge width and
// pass.
bool ByteReader::canRead(std::size_t width) const {
    return data && size != 0 && offset <= size && width <= size - offset;
}

std::uint32_t ByteReader::readLittleEndian(std::size_t width) {
    if (!canRead(width)) {
        lastRead = 0;
        ended = true;
        return 0;
    }
    // The first byte is the lowest: 0x34 then 0x12 give 0x1234.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t{data[offset + i]} << (8 * i);
    offset += width;
    lastRead = static_cast<std::uint32_t>(width);
    return value;
}

std::uint8_t ByteReader::readByte() {
    return static_cast<std::uint8_t>(readLittleEndian(1));
}

std::uint16_t ByteReader::readU16() {
    return static_cast<std::uint16_t>(readLittleEndian(2));
}

std::uint32_t ByteReader::readU32() {
    return readLittleEndian(4);
}

float ByteReader::readFloat() {
    // memcpy rather than std::bit_cast: the browser build's libc++ lacks it.
    const std::uint32_t bits = readLittleEndian(4);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string ByteReader::readString() {
    std::string text;
    std::uint32_t consumed = 0;
    for (;;) {
        // Data that ends first ends the string, as a failed byte read would.
        if (!canRead(1)) {
            ended = true;
            break;
        }
        const std::uint8_t byte = data[offset++];
        ++consumed;
        // A byte past the longest name ends it unstored, like a terminator.
        if (byte == 0 || text.size() == kMaxStringLength)
            break;
        text.push_back(static_cast<char>(byte));
    }
    // The terminator counts: "ab" and its zero give 3, but "ab" cut off by the end of the data
    // gives 2.
    lastRead = consumed;
    return text;
}

void ByteReader::skip(std::uint32_t n) {
    if (n > 0 && canRead(n)) {
        offset += n;
        lastRead = n;
    } else {
        lastRead = 0;
    }
}
