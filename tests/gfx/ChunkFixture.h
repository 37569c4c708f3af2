// Small 3DS files built chunk by chunk in the tests.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace chunks {

using Bytes = std::vector<std::uint8_t>;

// Appends the parts in list order, so the caller's order is the order of the bytes in the file.
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Low byte first, whatever the host's own order: 0x4110 becomes 10 41.
inline Bytes u16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

inline Bytes u32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// The float's own bit pattern goes out low byte first: 1.0f is 0x3F800000 and becomes 00 00 80 3F.
inline Bytes f32(float v) {
    return u32(std::bit_cast<std::uint32_t>(v));
}

// The zero ends the text, so an empty string still takes one byte.
inline Bytes str(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// A chunk with a stated length, whatever its content really is.
inline Bytes chunkWithLength(std::uint16_t id, std::uint32_t length, const Bytes& content) {
    return join({u16(id), u32(length), content});
}

// The stated length covers the chunk's own header, 2 bytes of id and 4 of length: a body of u32(3)
// gives 6 + 4 = 10.
inline Bytes chunk(std::uint16_t id, std::initializer_list<Bytes> content) {
    const Bytes body = join(content);
    return chunkWithLength(id, static_cast<std::uint32_t>(6 + body.size()), body);
}

// The count is the number of points, not of floats, and nothing here checks that a point has three
// coordinates.
inline Bytes vertexList(std::initializer_list<std::initializer_list<float>> points) {
    Bytes out = u16(static_cast<std::uint16_t>(points.size()));
    for (const auto& point : points)
        for (float coordinate : point)
            out = join({out, f32(coordinate)});
    return chunk(0x4110, {out});
}

inline Bytes faceList(std::initializer_list<std::initializer_list<std::uint16_t>> faces,
                      std::initializer_list<Bytes> nested = {}) {
    Bytes out = u16(static_cast<std::uint16_t>(faces.size()));
    for (const auto& face : faces) {
        for (std::uint16_t index : face)
            out = join({out, u16(index)});
        out = join({out, u16(0x0007)}); // flags
    }
    // Nested chunks follow the last face record and count towards this chunk's length, as chunk()
    // measures the whole body.
    for (const Bytes& part : nested)
        out = join({out, part});
    return chunk(0x4120, {out});
}

inline Bytes texCoordList(std::initializer_list<std::initializer_list<float>> pairs) {
    Bytes out = u16(static_cast<std::uint16_t>(pairs.size()));
    for (const auto& pair : pairs)
        for (float value : pair)
            out = join({out, f32(value)});
    return chunk(0x4140, {out});
}

// The name carries no length of its own; its zero byte marks where the nested chunks begin, so it
// has to come first.
inline Bytes object(const std::string& name, std::initializer_list<Bytes> content) {
    Bytes body = str(name);
    for (const Bytes& part : content)
        body = join({body, part});
    return chunk(0x4000, {body});
}

inline Bytes triangleMesh(std::initializer_list<Bytes> content) {
    return chunk(0x4100, content);
}

inline Bytes file(std::initializer_list<Bytes> editorContent) {
    return chunk(0x4D4D, {chunk(0x0002, {u32(3)}), chunk(0x3D3D, editorContent)});
}

} // namespace chunks
