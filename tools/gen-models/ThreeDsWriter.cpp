#include "tools/gen-models/ThreeDsWriter.h"

#include <bit>

namespace {

// Chunk ids of the 3DS format.
constexpr std::uint16_t mainChunk = 0x4D4D;
constexpr std::uint16_t versionChunk = 0x0002;
constexpr std::uint16_t editorChunk = 0x3D3D;
constexpr std::uint16_t meshVersionChunk = 0x3D3E;
constexpr std::uint16_t masterScaleChunk = 0x0100;
constexpr std::uint16_t colourFloatChunk = 0x0010;
constexpr std::uint16_t colourByteChunk = 0x0011;
constexpr std::uint16_t objectChunk = 0x4000;
constexpr std::uint16_t triangleMeshChunk = 0x4100;
constexpr std::uint16_t vertexListChunk = 0x4110;
constexpr std::uint16_t faceListChunk = 0x4120;
constexpr std::uint16_t faceMaterialChunk = 0x4130;
constexpr std::uint16_t texCoordChunk = 0x4140;
constexpr std::uint16_t localAxesChunk = 0x4160;
constexpr std::uint16_t lightChunk = 0x4600;
constexpr std::uint16_t materialChunk = 0xAFFF;
constexpr std::uint16_t materialNameChunk = 0xA000;
constexpr std::uint16_t diffuseChunk = 0xA020;
constexpr std::uint16_t textureMapChunk = 0xA200;
constexpr std::uint16_t mapFileChunk = 0xA300;

constexpr std::uint32_t formatVersion = 3;
// Face flags: all three edges visible, as modelling programs write them.
constexpr std::uint16_t faceFlags = 0x0007;

// Appends little-endian values; chunks are opened and closed like brackets and their lengths
// filled in when they close.
class ChunkWriter {
public:
    explicit ChunkWriter(std::vector<std::uint8_t>& output) : out(output) {}

    void begin(std::uint16_t id) {
        open.push_back(out.size());
        u16(id);
        u32(0);
    }
    void end() {
        const std::size_t start = open.back();
        open.pop_back();
        const auto length = static_cast<std::uint32_t>(out.size() - start);
        for (int i = 0; i < 4; ++i)
            out[start + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    void u8(std::uint8_t value) { out.push_back(value); }
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
    void text(const std::string& value) {
        out.insert(out.end(), value.begin(), value.end());
        u8(0);
    }

private:
    std::vector<std::uint8_t>& out;
    std::vector<std::size_t> open;
};

void writeMaterial(ChunkWriter& w, const ModelMaterial& material) {
    w.begin(materialChunk);
    w.begin(materialNameChunk);
    w.text(material.name);
    w.end();
    w.begin(diffuseChunk);
    w.begin(colourByteChunk);
    for (int i = 0; i < 3; ++i)
        w.u8(178);
    w.end();
    w.end();
    if (!material.textureFile.empty()) {
        w.begin(textureMapChunk);
        w.begin(mapFileChunk);
        w.text(material.textureFile);
        w.end();
        w.end();
    }
    w.end();
}

void writeTriangleMesh(ChunkWriter& w, const ModelObject& object) {
    w.begin(triangleMeshChunk);
    w.begin(vertexListChunk);
    w.u16(static_cast<std::uint16_t>(object.positions.size()));
    for (const Vec3& p : object.positions) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
    w.begin(texCoordChunk);
    w.u16(static_cast<std::uint16_t>(object.texCoords.size()));
    for (const Vec2& t : object.texCoords) {
        w.f32(t.u);
        w.f32(t.v);
    }
    w.end();
    // Identity axes: the vertices are already where the object stands.
    w.begin(localAxesChunk);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            w.f32(row == column ? 1.0f : 0.0f);
    w.end();
    w.begin(faceListChunk);
    w.u16(static_cast<std::uint16_t>(object.faces.size()));
    for (const Triangle& f : object.faces) {
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(faceFlags);
    }
    w.begin(faceMaterialChunk);
    w.text(object.material);
    w.u16(static_cast<std::uint16_t>(object.faces.size()));
    for (std::size_t i = 0; i < object.faces.size(); ++i)
        w.u16(static_cast<std::uint16_t>(i));
    w.end();
    w.end();
    w.end();
}

void writeLight(ChunkWriter& w, Vec3 position) {
    w.begin(lightChunk);
    w.f32(position.x);
    w.f32(position.y);
    w.f32(position.z);
    w.begin(colourFloatChunk);
    for (int i = 0; i < 3; ++i)
        w.f32(1.0f);
    w.end();
    w.end();
}

} // namespace

std::vector<std::uint8_t> writeThreeDs(const ModelFile& file) {
    std::vector<std::uint8_t> bytes;
    ChunkWriter w(bytes);
    w.begin(mainChunk);
    w.begin(versionChunk);
    w.u32(formatVersion);
    w.end();
    w.begin(editorChunk);
    w.begin(meshVersionChunk);
    w.u32(formatVersion);
    w.end();
    for (const ModelMaterial& material : file.materials)
        writeMaterial(w, material);
    w.begin(masterScaleChunk);
    w.f32(1.0f);
    w.end();
    for (const ModelObject& object : file.objects) {
        w.begin(objectChunk);
        w.text(object.name);
        if (object.light)
            writeLight(w, *object.light);
        else
            writeTriangleMesh(w, object);
        w.end();
    }
    w.end();
    w.end();
    return bytes;
}
