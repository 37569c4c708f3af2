// Meshes built from their corners and faces, so a test shows the geometry that matters.
#pragma once

#include "gfx/Mesh.h"

#include <initializer_list>

// Storage of exactly the listed corners and faces; texture coordinates only where listed.
inline Mesh meshOf(std::initializer_list<Mesh::Vec3> positions,
                   std::initializer_list<Mesh::Face> faces,
                   std::initializer_list<Mesh::TexCoord> texCoords = {}) {
    Mesh mesh;
    mesh.allocVertices(static_cast<std::uint32_t>(positions.size()));
    for (const Mesh::Vec3& p : positions)
        mesh.addVertex(p.x, p.y, p.z);
    for (const Mesh::TexCoord& t : texCoords)
        mesh.addTexCoord(t.u, t.v);
    mesh.allocFaces(static_cast<std::uint32_t>(faces.size()));
    for (const Mesh::Face& f : faces)
        mesh.addFace(f.a, f.b, f.c);
    return mesh;
}
