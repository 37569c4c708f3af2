#include "tools/gen-models/Models.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kTeeth = 14;
constexpr float kTipRadius = 90;
constexpr float kRootRadius = 75;
constexpr float kHoleRadius = 24;
constexpr float kHalfThickness = 12;

// Outline of one tooth as fractions of its pitch: gap at the root, flank, tip, flank.
struct OutlinePoint {
    float pitchFraction;
    float radius;
};
constexpr OutlinePoint kToothOutline[] = {{0.0f, kRootRadius},
                                          {0.38f, kRootRadius},
                                          {0.5f, kTipRadius},
                                          {0.78f, kTipRadius},
                                          {0.9f, kRootRadius}};

// The gear has no texture; its coordinates are a top view over the whole square.
Vec2 topView(Vec3 p) {
    return {p.x / (2 * kTipRadius) + 0.5f, p.y / (2 * kTipRadius) + 0.5f};
}

} // namespace

ModelFile gearModel() {
    ModelObject gear = meshObject("gear", "gear");

    std::vector<Vec3> outline;
    for (int t = 0; t < kTeeth; ++t)
        for (const OutlinePoint& point : kToothOutline) {
            const float angle = 2 * std::numbers::pi_v<float> * (t + point.pitchFraction) / kTeeth;
            outline.push_back({point.radius * std::cos(angle), point.radius * std::sin(angle), 0});
        }

    const auto add = [&](Vec3 p) {
        gear.positions.push_back(p);
        gear.texCoords.push_back(topView(p));
        return static_cast<std::uint16_t>(gear.positions.size() - 1);
    };
    const auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
        const auto ia = add(a), ib = add(b), ic = add(c), id = add(d);
        gear.faces.push_back({ia, ib, ic});
        gear.faces.push_back({ia, ic, id});
    };
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 o0 = outline[i];
        const Vec3 o1 = outline[(i + 1) % n];
        // The hole's rim at the same angles, so each slice is one quad per face.
        const Vec3 h0 = normalised(o0) * kHoleRadius;
        const Vec3 h1 = normalised(o1) * kHoleRadius;
        const Vec3 top{0, 0, kHalfThickness};
        const Vec3 bottom{0, 0, -kHalfThickness};
        quad(h0 + top, o0 + top, o1 + top, h1 + top);             // front face
        quad(h1 + bottom, o1 + bottom, o0 + bottom, h0 + bottom); // back face
        quad(o0 + bottom, o1 + bottom, o1 + top, o0 + top);       // teeth
        quad(h1 + bottom, h0 + bottom, h0 + top, h1 + top);       // hub hole
    }
    return {.path = "data/objects/gear.3ds",
            .materials = {{.name = "gear", .textureFile = ""}},
            .objects = {gear}};
}
