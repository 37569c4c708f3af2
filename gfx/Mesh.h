// Geometry of one named 3DS object: positions, triangles, one texture
// coordinate pair per vertex, face and vertex normals, and its drawing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class Material;

// Whether Mesh::draw sends its faces (on at the start). A replay that draws
// frames only for the state they leave turns them off: the faces leave
// nothing a later drawing reads (each vertex brings its own normal and
// texture coordinate), and they are nearly all the calls of a frame.
void setMeshFacesDrawn(bool drawn);

class Mesh {
public:
    struct Vec3 {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    struct Face {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t c = 0;
    };
    struct TexCoord {
        float u = 0.0f;
        float v = 0.0f;
    };

    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    Mesh(Mesh&&) = default;
    Mesh& operator=(Mesh&&) = default;

    // Filling, in file order. Each list is filled from index 0 after its
    // alloc; values beyond the storage have nowhere to go and are dropped.
    void allocVertices(std::uint32_t n);
    void addVertex(float x, float y, float z);
    void allocFaces(std::uint32_t n);
    void addFace(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void addTexCoord(float u, float v);

    // Preparing, in this order.
    void scale(float s);
    // The material stays the caller's; none draws like a default Material.
    void setMaterial(Material* m) { meshMaterial = m; }
    void computeFaceNormals();
    void computeVertexNormals();

    // Drawing; needs a current OpenGL context. Changes no matrix.
    void uploadTexture();
    void deleteTexture();
    void draw() const;

    std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(positionList.size()); }
    std::uint32_t faceCount() const { return static_cast<std::uint32_t>(faceList.size()); }
    std::uint32_t verticesFilled() const { return vertexFill; }
    std::uint32_t facesFilled() const { return faceFill; }
    std::uint32_t texCoordsFilled() const { return texCoordFill; }
    bool faceNormalsReady() const { return faceNormalsDone; }
    bool vertexNormalsReady() const { return vertexNormalsDone; }
    std::span<const Vec3> positions() const { return positionList; }
    std::span<const Face> faces() const { return faceList; }
    std::span<const TexCoord> texCoords() const { return texCoordList; }
    std::span<const Vec3> rawFaceNormals() const { return rawFaceNormalList; }
    std::span<const Vec3> faceNormals() const { return faceNormalList; }
    std::span<const Vec3> vertexNormals() const { return vertexNormalList; }
    Material* material() const { return meshMaterial; }

private:
    bool cornersInStorage(const Face& face) const;

    std::vector<Vec3> positionList;
    std::vector<TexCoord> texCoordList;
    std::vector<Vec3> vertexNormalList;
    std::vector<Face> faceList;
    std::vector<Vec3> rawFaceNormalList;
    std::vector<Vec3> faceNormalList;
    std::uint32_t vertexFill = 0;
    std::uint32_t faceFill = 0;
    std::uint32_t texCoordFill = 0;
    bool faceNormalsDone = false;
    bool vertexNormalsDone = false;
    Material* meshMaterial = nullptr;
};
