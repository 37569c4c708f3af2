/*
 * Turns a model into the bytes of a 3DS file, held in memory for the caller to save. Data goes out
 * front to back through one chunk writer, which remembers where each open chunk began and patches
 * its length once the content is known. The nesting in the file therefore follows the order of
 * begin and end calls, and each begin needs its end. Materials are written before the objects,
 * whose faces refer to them by name.
 */
#include "tools/gen-models/ThreeDsWriter.h"

#include <bit>

namespace {

// Chunk ids of the 3DS format.
constexpr std::uint16_t kMainChunk = 0x4D4D;
constexpr std::uint16_t kVersionChunk = 0x0002;
constexpr std::uint16_t kEditorChunk = 0x3D3D;
constexpr std::uint16_t kMeshVersionChunk = 0x3D3E;
constexpr std::uint16_t kMasterScaleChunk = 0x0100;
constexpr std::uint16_t kColourFloatChunk = 0x0010;
constexpr std::uint16_t kColourByteChunk = 0x0011;
constexpr std::uint16_t kObjectChunk = 0x4000;
constexpr std::uint16_t kTriangleMeshChunk = 0x4100;
constexpr std::uint16_t kVertexListChunk = 0x4110;
constexpr std::uint16_t kFaceListChunk = 0x4120;
constexpr std::uint16_t kFaceMaterialChunk = 0x4130;
constexpr std::uint16_t kTexCoordChunk = 0x4140;
constexpr std::uint16_t kLocalAxesChunk = 0x4160;
constexpr std::uint16_t kLightChunk = 0x4600;
constexpr std::uint16_t kMaterialChunk = 0xAFFF;
constexpr std::uint16_t kMaterialNameChunk = 0xA000;
constexpr std::uint16_t kDiffuseChunk = 0xA020;
constexpr std::uint16_t kTextureMapChunk = 0xA200;
constexpr std::uint16_t kMapFileChunk = 0xA300;

constexpr std::uint32_t kFormatVersion = 3;
// Face flags: all three edges visible, as modelling programs write them.
constexpr std::uint16_t kFaceFlags = 0x0007;

// Appends little-endian values; chunks are opened and closed like brackets and their lengths
// filled in when they close.
class ChunkWriter {
public:
    // Keeps a reference to the vector, which must outlive the writer.
    explicit ChunkWriter(std::vector<std::uint8_t>& output) : out(output) {}

    // Writes the six-byte header with a length of 0 and remembers its offset. An offset stays
    // valid when the vector grows, where a pointer would not.
    void begin(std::uint16_t id) {
        open.push_back(out.size());
        u16(id);
        u32(0);
    }
    // Closes the chunk opened last, so one must be open. The length counts the header and all
    // nested chunks: the version chunk with its four-byte value gets 10. The +2 steps over the id
    // to the length field.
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
    // Writes the float's bit pattern unchanged, low byte first whatever the machine's own byte
    // order.
    void f32(float value) { u32(std::bit_cast<std::uint32_t>(value)); }
    // The closing zero marks the end of the string, so "rum" takes four bytes. A zero inside the
    // text would cut it short for a reader.
    void text(const std::string& value) {
        out.insert(out.end(), value.begin(), value.end());
        u8(0);
    }

private:
    std::vector<std::uint8_t>& out;
    std::vector<std::size_t> open;
};

void writeMaterial(ChunkWriter& w, const ModelMaterial& material) {
    w.begin(kMaterialChunk);
    w.begin(kMaterialNameChunk);
    w.text(material.name);
    w.end();
    w.begin(kDiffuseChunk);
    w.begin(kColourByteChunk);
    // One byte each for red, green and blue; 178 of 255 is a grey of about 0.7.
    for (int i = 0; i < 3; ++i)
        w.u8(178);
    w.end();
    w.end();
    // With no texture file the map chunk is left out altogether, as for the buckles, instead of
    // naming an empty file.
    if (!material.textureFile.empty()) {
        w.begin(kTextureMapChunk);
        w.begin(kMapFileChunk);
        w.text(material.textureFile);
        w.end();
        w.end();
    }
    w.end();
}

// Counts and face indices have 16 bits in this format, so an object may have at most 65535
// vertices and as many faces; a larger count would lose its upper bits in the casts.
void writeTriangleMesh(ChunkWriter& w, const ModelObject& object) {
    w.begin(kTriangleMeshChunk);
    w.begin(kVertexListChunk);
    w.u16(static_cast<std::uint16_t>(object.positions.size()));
    for (const Vec3& p : object.positions) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
    w.begin(kTexCoordChunk);
    w.u16(static_cast<std::uint16_t>(object.texCoords.size()));
    for (const Vec2& t : object.texCoords) {
        w.f32(t.u);
        w.f32(t.v);
    }
    w.end();
    // Identity axes: the vertices are already where the object stands.
    w.begin(kLocalAxesChunk);
    // Three axis rows and then the origin. In the fourth row no column equals the row number, so
    // the origin comes out as 0, 0, 0.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            w.f32(row == column ? 1.0f : 0.0f);
    w.end();
    w.begin(kFaceListChunk);
    w.u16(static_cast<std::uint16_t>(object.faces.size()));
    for (const Triangle& f : object.faces) {
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(kFaceFlags);
    }
    // The material group sits inside the face list, after the faces. It names one material and
    // lists every face, so an object cannot mix materials. The three end() calls close the group,
    // the face list and the mesh.
    w.begin(kFaceMaterialChunk);
    w.text(object.material);
    w.u16(static_cast<std::uint16_t>(object.faces.size()));
    for (std::size_t i = 0; i < object.faces.size(); ++i)
        w.u16(static_cast<std::uint16_t>(i));
    w.end();
    w.end();
    w.end();
}

void writeLight(ChunkWriter& w, Vec3 position) {
    w.begin(kLightChunk);
    w.f32(position.x);
    w.f32(position.y);
    w.f32(position.z);
    w.begin(kColourFloatChunk);
    for (int i = 0; i < 3; ++i)
        w.f32(1.0f);
    w.end();
    w.end();
}

} // namespace

std::vector<std::uint8_t> writeThreeDs(const ModelFile& file) {
    std::vector<std::uint8_t> bytes;
    ChunkWriter w(bytes);
    w.begin(kMainChunk);
    w.begin(kVersionChunk);
    w.u32(kFormatVersion);
    w.end();
    w.begin(kEditorChunk);
    w.begin(kMeshVersionChunk);
    w.u32(kFormatVersion);
    w.end();
    for (const ModelMaterial& material : file.materials)
        writeMaterial(w, material);
    w.begin(kMasterScaleChunk);
    w.f32(1.0f);
    w.end();
    for (const ModelObject& object : file.objects) {
        w.begin(kObjectChunk);
        // The name comes straight after the object's header, ahead of the nested light or mesh
        // chunk.
        w.text(object.name);
        // A set light decides the kind: any positions and faces of such an object are not written.
        if (object.light)
            writeLight(w, *object.light);
        else
            writeTriangleMesh(w, object);
        w.end();
    }
    // Closes the editor chunk, then the main chunk, whose length now equals the size of the whole
    // file.
    w.end();
    w.end();
    return bytes;
}
