/*
 * Builds a triangle mesh by appending simple parts (boxes, a room, lathed profiles, tubes) to one
 * ModelObject. Each primitive works out its corners in a local frame, takes texture coordinates
 * from surfacePoint or aroundPoint, and hands both to vertex(), which applies the current turn and
 * offset. Positions and texture coordinates grow together, so one index serves both. Parts share
 * no vertices with each other, and place() affects only the parts added after it.
 */
#include "tools/gen-models/Geometry.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

float length(Vec3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// A zero vector comes back unchanged instead of causing a division by zero; tube() relies on this
// at the ends of its path, where one of the two segments has no length.
Vec3 normalised(Vec3 a) {
    const float l = length(a);
    return l > 0 ? a * (1 / l) : a;
}

Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

namespace {

float radians(float degrees) {
    return degrees * std::numbers::pi_v<float> / 180;
}

// One texture coordinate of a point that lies distance units (fraction of the part) along.
float coordinate(float fraction, float distance, float low, float high, float period) {
    // With a period, high is ignored and the result may leave the rectangle: low 0, distance 75
    // and period 50 give 1.5, one and a half repeats. Without one, fractions 0 to 1 span low to
    // high.
    return period > 0 ? low + distance / period : low + (high - low) * fraction;
}

Vec2 surfacePoint(const Surface& s, float uFraction, float uDistance, float vFraction,
                  float vDistance) {
    return {coordinate(uFraction, uDistance, s.rect.u0, s.rect.u1, s.uPeriod),
            coordinate(vFraction, vDistance, s.rect.v0, s.rect.v1, s.vPeriod)};
}

// Round parts: u once around the part, v along it.
Vec2 aroundPoint(const Surface& s, float around, float vFraction, float vDistance) {
    // uPeriod is not used for round parts: u covers the rectangle exactly once, so its two side
    // edges meet at the seam.
    return {s.rect.u0 + (s.rect.u1 - s.rect.u0) * around,
            coordinate(vFraction, vDistance, s.rect.v0, s.rect.v1, s.vPeriod)};
}

// Cumulative distances along a polyline.
template <typename Distance> std::vector<float> distancesAlong(std::size_t count, Distance step) {
    // along[0] stays 0 and step(i) gives the distance from point i - 1 to point i, so steps of 3
    // and 4 yield 0, 3, 7.
    std::vector<float> along(count, 0);
    for (std::size_t i = 1; i < count; ++i)
        along[i] = along[i - 1] + step(i);
    return along;
}

} // namespace

void MeshBuilder::place(Vec3 to, float turnDegrees) {
    offset = to;
    cosTurn = std::cos(radians(turnDegrees));
    sinTurn = std::sin(radians(turnDegrees));
}

std::uint16_t MeshBuilder::vertex(Vec3 local, Vec2 uv) {
    // 3DS counts vertices in 16 bits.
    if (object.positions.size() >= std::numeric_limits<std::uint16_t>::max())
        throw std::length_error("too many vertices in object " + object.name);
    // The turn comes before the offset, so a part spins about its local origin. Positive angles
    // run counter-clockwise seen from above: 90 degrees takes (1, 0) to (0, 1).
    const Vec3 turned{local.x * cosTurn - local.y * sinTurn, local.x * sinTurn + local.y * cosTurn,
                      local.z};
    object.positions.push_back(turned + offset);
    object.texCoords.push_back(uv);
    return static_cast<std::uint16_t>(object.positions.size() - 1);
}

void MeshBuilder::triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    object.faces.push_back({a, b, c});
}

void MeshBuilder::quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, const Surface& surface) {
    float across = length(p1 - p0);
    float up = length(p2 - p1);
    const bool turned = (surface.longer == Surface::Longer::U && up > across) ||
                        (surface.longer == Surface::Longer::V && across > up);
    // After the swap, across is the length along u and up the length along v. A face 8 across and
    // 29.5 up with Longer::U gets u distance 29.5 and v distance 8 at p2. Exchanging the axes also
    // mirrors the texture.
    if (turned)
        std::swap(across, up);
    // Fractions and distances of each corner along u and v.
    const auto corner = [&](float s, float t) {
        return turned ? surfacePoint(surface, t, t * across, s, s * up)
                      : surfacePoint(surface, s, s * across, t, t * up);
    };
    const auto a = vertex(p0, corner(0, 0));
    const auto b = vertex(p1, corner(1, 0));
    const auto c = vertex(p2, corner(1, 1));
    const auto d = vertex(p3, corner(0, 1));
    triangle(a, b, c);
    triangle(a, c, d);
}

// n is the smallest corner and x the largest; swapping them on one axis would reverse the winding
// and turn the faces inwards. Seen from outside, each side face starts at its lower left corner,
// so v runs upwards unless quad() turns the texture.
void MeshBuilder::boxFaces(Vec3 n, Vec3 x, const BoxSurfaces& s) {
    quad({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, n.y, x.z}, {n.x, n.y, x.z}, s.minusY);
    quad({x.x, n.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {x.x, n.y, x.z}, s.plusX);
    quad({x.x, x.y, n.z}, {n.x, x.y, n.z}, {n.x, x.y, x.z}, {x.x, x.y, x.z}, s.plusY);
    quad({n.x, x.y, n.z}, {n.x, n.y, n.z}, {n.x, n.y, x.z}, {n.x, x.y, x.z}, s.minusX);
    quad({n.x, n.y, x.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, s.top);
    quad({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, n.y, n.z}, {n.x, n.y, n.z}, s.bottom);
}

void MeshBuilder::box(Vec3 n, Vec3 x, const Surface& sides, const Surface& caps) {
    boxFaces(n, x, {sides, sides, sides, sides, caps, caps});
}

void MeshBuilder::frontedBox(Vec3 n, Vec3 x, const Surface& front, const Surface& rest) {
    // The second slot is the +x face; place() with 90 degrees makes it look towards +y.
    boxFaces(n, x, {rest, front, rest, rest, rest, rest});
}

void MeshBuilder::room(Vec3 n, Vec3 x, UvRect wallRect, UvRect floorRect, UvRect ceilingRect) {
    const Surface walls{wallRect};
    const Surface floor{floorRect};
    const Surface ceiling{ceilingRect};
    // Seen from inside: every wall runs left to right with the floor at the bottom of its rect.
    quad({x.x, n.y, n.z}, {n.x, n.y, n.z}, {n.x, n.y, x.z}, {x.x, n.y, x.z}, walls);
    quad({x.x, x.y, n.z}, {x.x, n.y, n.z}, {x.x, n.y, x.z}, {x.x, x.y, x.z}, walls);
    quad({n.x, x.y, n.z}, {x.x, x.y, n.z}, {x.x, x.y, x.z}, {n.x, x.y, x.z}, walls);
    quad({n.x, n.y, n.z}, {n.x, x.y, n.z}, {n.x, x.y, x.z}, {n.x, n.y, x.z}, walls);
    quad({n.x, n.y, n.z}, {x.x, n.y, n.z}, {x.x, x.y, n.z}, {n.x, x.y, n.z}, floor);
    quad({n.x, x.y, x.z}, {x.x, x.y, x.z}, {x.x, n.y, x.z}, {n.x, n.y, x.z}, ceiling);
}

void MeshBuilder::lathe(Vec3 centre, std::span<const ProfilePoint> profile, int sides,
                        const Surface& surface, float startDegrees) {
    if (profile.size() < 2 || sides < 3)
        return;
    // Length is measured along the profile, so a level step counts too: radius 0 to 17 at one
    // height adds 17.
    const auto along = distancesAlong(profile.size(), [&](std::size_t i) {
        return std::hypot(profile[i].radius - profile[i - 1].radius,
                          profile[i].z - profile[i - 1].z);
    });
    // If all points coincide, dividing by 1 gives fractions of 0 instead of 0 / 0.
    const float total = along.back() > 0 ? along.back() : 1;
    // One seam column more than sides, so u runs 0 to 1 without wrapping back.
    const auto first = static_cast<std::uint16_t>(object.positions.size());
    for (int s = 0; s <= sides; ++s) {
        const float angle = radians(startDegrees) + 2 * std::numbers::pi_v<float> * s / sides;
        for (std::size_t i = 0; i < profile.size(); ++i) {
            const Vec3 p{centre.x + profile[i].radius * std::cos(angle),
                         centre.y + profile[i].radius * std::sin(angle), centre.z + profile[i].z};
            vertex(p,
                   aroundPoint(surface, static_cast<float>(s) / sides, along[i] / total, along[i]));
        }
    }
    const auto rows = static_cast<std::uint16_t>(profile.size());
    for (int s = 0; s < sides; ++s) {
        for (std::uint16_t i = 0; i + 1 < rows; ++i) {
            // a and b are the same profile point in neighbouring columns. With 5 points, s = 2 and
            // i = 1, a is first + 11 and b is first + 16. Had the indices outgrown 16 bits,
            // vertex() would have thrown before this loop.
            const auto a = static_cast<std::uint16_t>(first + s * rows + i);
            const auto b = static_cast<std::uint16_t>(a + rows);
            triangle(a, b, static_cast<std::uint16_t>(b + 1));
            triangle(a, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(a + 1));
        }
    }
}

void MeshBuilder::tube(std::span<const Vec3> path, float radius, int sides,
                       const Surface& surface) {
    if (path.size() < 2 || sides < 3)
        return;
    const auto along =
        distancesAlong(path.size(), [&](std::size_t i) { return length(path[i] - path[i - 1]); });
    const float total = along.back() > 0 ? along.back() : 1;

    // A ring at every path point, square to the mean direction of its two segments.
    const auto first = static_cast<std::uint16_t>(object.positions.size());
    Vec3 side{};
    for (std::size_t i = 0; i < path.size(); ++i) {
        // At the first point in is zero and at the last one out is zero, so the end rings stand
        // square to their single segment.
        const Vec3 in = normalised(path[i] - path[i == 0 ? 0 : i - 1]);
        const Vec3 out = normalised(path[i + 1 < path.size() ? i + 1 : i] - path[i]);
        const Vec3 direction = normalised(in + out);
        if (i == 0) {
            // The helper must not be parallel to the direction, or the cross product would be
            // zero. Within about 26 degrees of the vertical, x takes over from z.
            const Vec3 helper = std::fabs(direction.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
            side = normalised(cross(direction, helper));
        } else {
            // Carry the previous frame along so the tube does not twist.
            side = normalised(cross(cross(direction, side), direction));
        }
        const Vec3 up = cross(side, direction);
        for (int s = 0; s <= sides; ++s) {
            const float angle = 2 * std::numbers::pi_v<float> * s / sides;
            const Vec3 p =
                path[i] + side * (radius * std::cos(angle)) + up * (radius * std::sin(angle));
            vertex(p,
                   aroundPoint(surface, static_cast<float>(s) / sides, along[i] / total, along[i]));
        }
    }
    const auto ring = static_cast<std::uint16_t>(sides + 1);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        for (int s = 0; s < sides; ++s) {
            // Unlike in lathe(), vertices run ring by ring: 8 sides make rings of 9, so b, the
            // same point on the next ring, is a + 9.
            const auto a = static_cast<std::uint16_t>(first + i * ring + s);
            const auto b = static_cast<std::uint16_t>(a + ring);
            triangle(a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(b + 1));
            triangle(a, static_cast<std::uint16_t>(b + 1), b);
        }
    }
    // Caps: a fan around each end point.
    for (const std::size_t end : {std::size_t{0}, path.size() - 1}) {
        // A cap reuses the vertices of its end ring and adds only a centre. They all have the same
        // v, so the cap shows a single line of the texture.
        const float v = along[end] / total;
        const auto centre = vertex(path[end], aroundPoint(surface, 0.5f, v, along[end]));
        const auto base = static_cast<std::uint16_t>(first + end * ring);
        for (int s = 0; s < sides; ++s) {
            const auto a = static_cast<std::uint16_t>(base + s);
            const auto b = static_cast<std::uint16_t>(a + 1);
            if (end == 0)
                triangle(centre, b, a);
            else
                triangle(centre, a, b);
        }
    }
}
