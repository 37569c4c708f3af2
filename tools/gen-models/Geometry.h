// The in-memory form of the generated models and the primitives they are built from.
#pragma once

#include "content/MaterialAtlas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct Vec2 {
    float u = 0;
    float v = 0;
};

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float length(Vec3 a);
Vec3 normalised(Vec3 a);
Vec3 cross(Vec3 a, Vec3 b);

struct Triangle {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
};

// A rectangle of a material texture: one of its atlas regions, or a part of one.
using UvRect = AtlasRegion;

// How a part takes its texture coordinates: across the rectangle, or, along a direction with a
// period, one repeat of a tileable texture every period units (u0 + distance / period).
struct Surface {
    UvRect rect;
    float uPeriod = 0;
    float vPeriod = 0;
    // Boxes: which coordinate runs along the longer edge of each face (wood grain, straps).
    enum class Longer { Free, U, V } longer = Longer::Free;
};

// One named object of a 3DS file: a triangle mesh, or a light without geometry.
struct ModelObject {
    std::string name;
    std::string material;
    std::vector<Vec3> positions;
    std::vector<Vec2> texCoords;
    std::vector<Triangle> faces;
    std::optional<Vec3> light;
};

inline ModelObject meshObject(std::string name, std::string material) {
    ModelObject object;
    object.name = std::move(name);
    object.material = std::move(material);
    return object;
}

struct ModelMaterial {
    std::string name;
    std::string textureFile; // empty for a flat-coloured material
};

struct ModelFile {
    std::string path; // relative, with '/' separators
    std::vector<ModelMaterial> materials;
    std::vector<ModelObject> objects;
};

// One point of a profile turned about a vertical axis: radius and height.
struct ProfilePoint {
    float radius = 0;
    float z = 0;
};

// Appends parts to one object. Parts are given in a local frame that `place` turns about the
// vertical axis and moves; every corner gets its texture coordinate from the part's UvRect.
class MeshBuilder {
public:
    explicit MeshBuilder(ModelObject& target) : object(target) {}

    // Following parts: rotated by turnDegrees about z, then moved by to.
    void place(Vec3 to, float turnDegrees = 0);

    // Corners counter-clockwise seen from the front; u runs from p0 to p1, v from p1 to p2.
    void quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, const Surface& surface);
    // Axis-aligned box (in the local frame) facing outwards.
    void box(Vec3 min, Vec3 max, const Surface& sides, const Surface& caps);
    void box(Vec3 min, Vec3 max, const Surface& all) { box(min, max, all, all); }
    // A box whose +x face (seen from outside: +y to the right, z up) carries a picture of its
    // own: doors, panels.
    void frontedBox(Vec3 min, Vec3 max, const Surface& front, const Surface& rest);
    // Axis-aligned box facing inwards: the room around the cameras.
    void room(Vec3 min, Vec3 max, UvRect walls, UvRect floor, UvRect ceiling);
    // A profile turned about the local vertical axis through centre (sides segments); u runs
    // once around, v along the profile.
    void lathe(Vec3 centre, std::span<const ProfilePoint> profile, int sides,
               const Surface& surface, float startDegrees = 0);
    // A round tube along a path (pipes, cables, rails), capped at both ends; u runs once
    // around, v along the path.
    void tube(std::span<const Vec3> path, float radius, int sides, const Surface& surface);

private:
    struct BoxSurfaces {
        const Surface& minusY;
        const Surface& plusX;
        const Surface& plusY;
        const Surface& minusX;
        const Surface& top;
        const Surface& bottom;
    };
    void boxFaces(Vec3 min, Vec3 max, const BoxSurfaces& surfaces);
    std::uint16_t vertex(Vec3 local, Vec2 uv);
    void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c);

    ModelObject& object;
    Vec3 offset;
    float cosTurn = 1;
    float sinTurn = 0;
};
