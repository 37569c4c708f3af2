#include "gfx/Mesh.h"

#include "gfx/Material.h"
#include "system/MessageBox.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Vec3 = Mesh::Vec3;

bool facesDrawn = true;

// Faces whose normal is turned from the first face's by at most this much
// (as a dot product) are smoothed together: the cosine of pi/2 in single
// precision, cos(1.5707963705062866), rounded to float. Faces at exactly
// right angles (dot 0) are taken in.
constexpr float kSmoothingThreshold = -4.371138828673793e-08f;

// Summed z first: the order decides the last bit, and so the threshold test.
float dot(const Vec3& p, const Vec3& q) {
    return p.z * q.z + p.y * q.y + p.x * q.x;
}

Vec3 minus(const Vec3& p, const Vec3& q) {
    return {p.x - q.x, p.y - q.y, p.z - q.z};
}

Vec3 cross(const Vec3& e1, const Vec3& e2) {
    return {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
}

// A vector without length (three corners on a line, nothing to sum) has no
// direction: it stays zero rather than becoming NaN.
Vec3 normalised(const Vec3& p) {
    const float length = std::sqrt(dot(p, p));
    if (length > 0.0f && std::isfinite(length))
        return {p.x / length, p.y / length, p.z / length};
    // Squares too large for a float: measure the vector scaled down instead.
    const float largest = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    if (length > 0.0f && std::isfinite(largest))
        return normalised({p.x / largest, p.y / largest, p.z / largest});
    return {};
}

// Face indices around each vertex, in increasing face order, as one array
// with an offset per vertex (vertex v owns faceIds[first[v] .. first[v + 1])).
struct VertexFaces {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> faceIds;
};

template <typename Visit>
void forEachDistinctCorner(const Mesh::Face& face, std::uint32_t vertexLimit, Visit visit) {
    const std::uint32_t corners[3] = {face.a, face.b, face.c};
    for (int j = 0; j < 3; ++j) {
        const bool repeated =
            (j > 0 && corners[j] == corners[0]) || (j > 1 && corners[j] == corners[1]);
        if (!repeated && corners[j] < vertexLimit)
            visit(corners[j]);
    }
}

VertexFaces gatherVertexFaces(std::span<const Mesh::Face> faces, std::uint32_t vertexLimit) {
    VertexFaces result;
    result.first.assign(vertexLimit + std::size_t{1}, 0);
    for (const Mesh::Face& face : faces)
        forEachDistinctCorner(face, vertexLimit, [&](std::uint32_t v) { ++result.first[v + 1]; });
    for (std::uint32_t v = 0; v < vertexLimit; ++v)
        result.first[v + 1] += result.first[v];
    result.faceIds.resize(result.first[vertexLimit]);
    std::vector<std::uint32_t> next(result.first.begin(), result.first.end() - 1);
    for (std::uint32_t f = 0; f < faces.size(); ++f)
        forEachDistinctCorner(faces[f], vertexLimit,
                              [&](std::uint32_t v) { result.faceIds[next[v]++] = f; });
    return result;
}

} // namespace

void Mesh::allocVertices(std::uint32_t n) {
    positionList.assign(n, Vec3{1.0f, 1.0f, 1.0f});
    texCoordList.assign(n, TexCoord{});
    vertexNormalList.assign(n, Vec3{});
    vertexFill = 0;
    texCoordFill = 0;
}

void Mesh::addVertex(float x, float y, float z) {
    if (vertexFill < positionList.size())
        positionList[vertexFill++] = {x, y, z};
}

void Mesh::allocFaces(std::uint32_t n) {
    faceList.assign(n, Face{});
    rawFaceNormalList.assign(n, Vec3{});
    faceNormalList.assign(n, Vec3{});
    faceFill = 0;
}

void Mesh::addFace(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (faceFill < faceList.size())
        faceList[faceFill++] = {a, b, c};
}

void Mesh::addTexCoord(float u, float v) {
    if (texCoordFill < texCoordList.size())
        texCoordList[texCoordFill++] = {u, v};
}

void Mesh::scale(float s) {
    for (std::uint32_t i = 0; i < vertexFill; ++i) {
        Vec3& p = positionList[i];
        p = {p.x * s, p.y * s, p.z * s};
    }
}

void Mesh::computeFaceNormals() {
    for (std::uint32_t i = 0; i < faceFill; ++i) {
        const Face& face = faceList[i];
        if (face.a >= vertexFill || face.b >= vertexFill || face.c >= vertexFill) {
            char text[128];
            std::snprintf(text, sizeof text, "uuupppss!!!  vertex1: %i, vertex2: %i, vertex3: %i",
                          static_cast<int>(face.a), static_cast<int>(face.b),
                          static_cast<int>(face.c));
            showMessageBox(text);
            // No position to take: the face gets no direction.
            rawFaceNormalList[i] = {};
            faceNormalList[i] = {};
            continue;
        }
        const Vec3& pa = positionList[face.a];
        const Vec3 e1 = minus(pa, positionList[face.b]);
        const Vec3 e2 = minus(pa, positionList[face.c]);
        rawFaceNormalList[i] = cross(e1, e2);
        faceNormalList[i] = normalised(rawFaceNormalList[i]);
    }
    faceNormalsDone = true;
}

void Mesh::computeVertexNormals() {
    const std::span<const Face> filledFaces(faceList.data(), faceFill);
    const VertexFaces around = gatherVertexFaces(filledFaces, vertexFill);
    for (std::uint32_t v = 0; v < vertexFill; ++v) {
        const std::uint32_t begin = around.first[v];
        const std::uint32_t end = around.first[v + 1];
        if (begin == end)
            continue;
        const Vec3& firstNormal = faceNormalList[around.faceIds[begin]];
        Vec3 sum;
        bool lastMarked = false;
        for (std::uint32_t k = begin; k < end; ++k) {
            const Vec3& normal = faceNormalList[around.faceIds[k]];
            lastMarked = dot(normal, firstNormal) > kSmoothingThreshold;
            if (lastMarked)
                sum = {sum.x + normal.x, sum.y + normal.y, sum.z + normal.z};
        }
        // The last face around the vertex decides: smoothed if it was taken
        // in, its own normal if it was turned too far away.
        vertexNormalList[v] =
            lastMarked ? normalised(sum) : faceNormalList[around.faceIds[end - 1]];
    }
    vertexNormalsDone = true;
}

void Mesh::uploadTexture() {
    if (meshMaterial && meshMaterial->hasTexture())
        meshMaterial->uploadTexture();
}

void Mesh::deleteTexture() {
    if (meshMaterial && meshMaterial->hasTexture())
        meshMaterial->deleteTexture();
}

bool Mesh::cornersInStorage(const Face& face) const {
    const std::size_t stored = positionList.size();
    return face.a < stored && face.b < stored && face.c < stored;
}

void setMeshFacesDrawn(bool drawn) {
    facesDrawn = drawn;
}

void Mesh::draw() const {
    static const Material defaultMaterial;
    const Material& look = meshMaterial ? *meshMaterial : defaultMaterial;
    // A material whose image did not load is drawn in its colour.
    const bool textured = look.drawsTexture();

    glShadeModel(GL_SMOOTH);
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        look.bindTexture();
    } else {
        glEnable(GL_COLOR_MATERIAL);
        look.applyColour();
    }
    for (std::uint32_t i = 0; facesDrawn && i < faceFill; ++i) {
        const Face& face = faceList[i];
        // Indices come from the file unchecked; a corner outside the storage
        // has nothing to draw.
        if (!cornersInStorage(face))
            continue;
        glBegin(GL_TRIANGLES);
        if (!vertexNormalsDone && faceNormalsDone) {
            const Vec3& n = faceNormalList[i];
            glNormal3f(n.x, n.y, n.z);
        }
        for (const std::uint32_t corner : {face.a, face.b, face.c}) {
            if (vertexNormalsDone) {
                const Vec3& n = vertexNormalList[corner];
                glNormal3f(n.x, n.y, n.z);
            }
            glTexCoord2f(texCoordList[corner].u, texCoordList[corner].v);
            const Vec3& p = positionList[corner];
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
    if (textured)
        glDisable(GL_TEXTURE_2D);
}
