// Reader of 3DS chunk files held in memory. Every named object becomes a
// Mesh; the meshes of all files loaded into one Model collect in file order.
#pragma once

#include "gfx/ByteReader.h"
#include "gfx/Chunk.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // True when the file starts with the main chunk, whatever follows inside.
    // The data only needs to live for the call.
    bool load(const std::uint8_t* data, std::size_t size);
    // Hands the meshes over to the caller; the model keeps none afterwards.
    std::vector<std::unique_ptr<Mesh>> objects();
    // Materials named in the files; they are not attached to any mesh.
    const std::vector<Material>& materials() const { return materialList; }

private:
    using Handler = void (Model::*)(Chunk&);
    struct ChunkHandler {
        std::uint32_t id;
        Handler handler;
    };

    bool readChunkHeader(Chunk& chunk);
    // Reads the children of parent up to its length; ids without a handler
    // are skipped by their length.
    void readNestedChunks(Chunk& parent, std::span<const ChunkHandler> handlers);
    void skipRest(Chunk& chunk);
    void countLastRead(Chunk& chunk) const { chunk.consumed += reader->lastReadSize(); }

    void readMainChunk(Chunk& chunk);
    void readVersion(Chunk& chunk);
    void readEditorChunk(Chunk& chunk);
    void readObjectChunk(Chunk& chunk);
    void readTriangleMesh(Chunk& chunk);
    void readVertexList(Chunk& chunk);
    void readFaceList(Chunk& chunk);
    void readFaceMaterial(Chunk& chunk);
    void readTexCoordList(Chunk& chunk);
    void readMaterialEntry(Chunk& chunk);
    void readMaterialName(Chunk& chunk);
    void readTextureMap(Chunk& chunk);
    void readMapFileName(Chunk& chunk);

    std::vector<std::unique_ptr<Mesh>> meshList;
    Mesh* currentMesh = nullptr;
    std::vector<Material> materialList;
    // Only while a file is being loaded.
    std::optional<ByteReader> reader;
    bool verticesSeen = false;
    // Set when the file being read turned out damaged; the walk then ends.
    bool walkAbandoned = false;
};
