// The 3DS walk: one forward pass over a chunk tree held in memory. Every
// handler counts what it actually reads, so the byte counts of the parents
// stay right even when a handler leaves nested chunks unread (a face list's
// material and smoothing groups are then met as siblings of the face list).
//
// A damaged file ends the walk and keeps what was read: once the data has
// run out, or a chunk proves shorter than what was read of it, nothing more
// can be trusted, and reading on could only go round without progress.
#include "gfx/Model.h"

#include "system/MessageBox.h"

#include <utility>

namespace {

// Chunk ids fixed by the format.
constexpr std::uint32_t kMain = 0x4D4D;
constexpr std::uint32_t kVersion = 0x0002;
constexpr std::uint32_t kEditor = 0x3D3D;
constexpr std::uint32_t kObject = 0x4000;
constexpr std::uint32_t kTriangleMesh = 0x4100;
constexpr std::uint32_t kVertexList = 0x4110;
constexpr std::uint32_t kFaceList = 0x4120;
constexpr std::uint32_t kFaceMaterial = 0x4130;
constexpr std::uint32_t kTexCoordList = 0x4140;
constexpr std::uint32_t kMaterialEntry = 0xAFFF;
constexpr std::uint32_t kMaterialName = 0xA000;
constexpr std::uint32_t kTextureMap = 0xA200;
constexpr std::uint32_t kMapFileName = 0xA300;
constexpr std::size_t kHeaderSize = 6;

} // namespace

bool Model::load(const std::uint8_t* data, std::size_t size) {
    reader.emplace(data, size);
    walkAbandoned = false;
    // Data too short for one header is no model, rather than a model cut short.
    Chunk main;
    const bool isModel = size >= kHeaderSize && readChunkHeader(main) && main.id == kMain;
    if (isModel)
        readMainChunk(main);
    else
        showMessageBox("Unable to read MAIN3DS chuck from file", "Error");
    // The data is only lent for this call.
    reader.reset();
    return isModel;
}

std::vector<std::unique_ptr<Mesh>> Model::objects() {
    currentMesh = nullptr;
    return std::exchange(meshList, {});
}

bool Model::readChunkHeader(Chunk& chunk) {
    if (!reader->atEnd()) {
        chunk.consumed = 0;
        chunk.id = reader->readU16();
        countLastRead(chunk);
        chunk.length = reader->readU32();
        countLastRead(chunk);
    }
    // A header cut short is the end of the data as much as one never begun;
    // handing its half-read id to a handler would lose the rest unannounced.
    if (reader->atEnd()) {
        showMessageBox("WARNING eof");
        walkAbandoned = true;
        return false;
    }
    return true;
}

void Model::skipRest(Chunk& chunk) {
    reader->skip(chunk.length - chunk.consumed);
    countLastRead(chunk);
}

void Model::readNestedChunks(Chunk& parent, std::span<const ChunkHandler> handlers) {
    while (!walkAbandoned && parent.consumed < parent.length) {
        Chunk child;
        if (!readChunkHeader(child))
            return;
        Handler handler = nullptr;
        for (const ChunkHandler& entry : handlers)
            if (entry.id == child.id)
                handler = entry.handler;
        if (handler)
            (this->*handler)(child);
        else
            skipRest(child);
        if (child.consumed > child.length)
            walkAbandoned = true;
        parent.consumed += child.consumed;
    }
}

void Model::readMainChunk(Chunk& chunk) {
    static constexpr ChunkHandler kHandlers[] = {
        {kVersion, &Model::readVersion},
        {kEditor, &Model::readEditorChunk},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readVersion(Chunk& chunk) {
    reader->readU32();
    countLastRead(chunk);
}

void Model::readEditorChunk(Chunk& chunk) {
    static constexpr ChunkHandler kHandlers[] = {
        {kObject, &Model::readObjectChunk},
        {kMaterialEntry, &Model::readMaterialEntry},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readObjectChunk(Chunk& chunk) {
    // Every named object is a mesh, lights and cameras too (they stay empty).
    meshList.push_back(std::make_unique<Mesh>());
    currentMesh = meshList.back().get();
    reader->readString();
    countLastRead(chunk);
    static constexpr ChunkHandler kHandlers[] = {
        {kTriangleMesh, &Model::readTriangleMesh},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readTriangleMesh(Chunk& chunk) {
    static constexpr ChunkHandler kHandlers[] = {
        {kVertexList, &Model::readVertexList},
        {kFaceList, &Model::readFaceList},
        {kFaceMaterial, &Model::readFaceMaterial},
        {kTexCoordList, &Model::readTexCoordList},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readVertexList(Chunk& chunk) {
    const std::uint16_t n = reader->readU16();
    countLastRead(chunk);
    currentMesh->allocVertices(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float x = reader->readFloat();
        countLastRead(chunk);
        const float y = reader->readFloat();
        countLastRead(chunk);
        const float z = reader->readFloat();
        countLastRead(chunk);
        currentMesh->addVertex(x, y, z);
    }
    verticesSeen = true;
}

void Model::readFaceList(Chunk& chunk) {
    const std::uint16_t n = reader->readU16();
    countLastRead(chunk);
    currentMesh->allocFaces(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t corner[3];
        for (std::uint16_t& index : corner) {
            index = reader->readU16();
            countLastRead(chunk);
        }
        reader->readU16(); // face flags
        countLastRead(chunk);
        currentMesh->addFace(corner[0], corner[1], corner[2]);
    }
}

void Model::readFaceMaterial(Chunk& chunk) {
    reader->readString();
    countLastRead(chunk);
    const std::uint16_t n = reader->readU16();
    countLastRead(chunk);
    for (std::uint32_t i = 0; i < n; ++i) {
        reader->readU16();
        countLastRead(chunk);
    }
}

void Model::readTexCoordList(Chunk& chunk) {
    const std::uint16_t n = reader->readU16();
    countLastRead(chunk);
    for (std::uint32_t i = 0; i < n; ++i) {
        const float u = reader->readFloat();
        countLastRead(chunk);
        const float v = reader->readFloat();
        countLastRead(chunk);
        // Before any vertex list of this model there is nowhere to keep them.
        if (verticesSeen)
            currentMesh->addTexCoord(u, v);
    }
}

void Model::readMaterialEntry(Chunk& chunk) {
    materialList.emplace_back();
    static constexpr ChunkHandler kHandlers[] = {
        {kMaterialName, &Model::readMaterialName},
        {kTextureMap, &Model::readTextureMap},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readMaterialName(Chunk& chunk) {
    materialList.back().setName(reader->readString());
    countLastRead(chunk);
}

void Model::readTextureMap(Chunk& chunk) {
    static constexpr ChunkHandler kHandlers[] = {
        {kMapFileName, &Model::readMapFileName},
    };
    readNestedChunks(chunk, kHandlers);
}

void Model::readMapFileName(Chunk& chunk) {
    reader->readString();
    countLastRead(chunk);
    // The map's own sub-chunks are of no use here.
    skipRest(chunk);
}
