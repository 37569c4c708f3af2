// How texture coordinates address the rooms' material textures: each file's
// regions and the directions in which it repeats. u runs left to right, v
// bottom (0) to top (1), as OpenGL's s and t. The image generator paints each
// region, the model generator maps every part onto one, and the image tests
// check what the layouts promise: seamless repeats, faces darkest in their
// corners.
#pragma once

#include <array>
#include <span>

// A rectangle of a material texture: (u0, v0) is the corner a part's first corner maps to.
struct AtlasRegion {
    float u0 = 0;
    float v0 = 0;
    float u1 = 1;
    float v1 = 1;

    constexpr bool contains(float u, float v) const {
        return u >= u0 && u < u1 && v >= v0 && v < v1;
    }
    // Position inside the region, 0 to 1 across it.
    constexpr float localU(float u) const { return (u - u0) / (u1 - u0); }
    constexpr float localV(float v) const { return (v - v0) / (v1 - v0); }
};

// Where a texture runs on seamlessly past 1. A texture that repeats in
// neither direction is a set of faces, each shaded darker towards its corners.
struct AtlasRepeat {
    bool alongU = false;
    bool alongV = false;
};

struct MaterialLayout {
    AtlasRepeat repeat;
    std::span<const AtlasRegion> regions;
};

namespace atlas {

inline constexpr AtlasRepeat kNoRepeat{false, false};
inline constexpr AtlasRepeat kRepeatsAlongU{true, false};
inline constexpr AtlasRepeat kRepeatsAlongV{false, true};
inline constexpr AtlasRepeat kRepeatsBoth{true, true};

inline constexpr AtlasRegion kWhole{0, 0, 1, 1};
inline constexpr std::array kWholeRegion{kWhole};

// A room seen from inside: one wall across the top half, v from the floor to
// the ceiling; the floor bottom left, the ceiling bottom right.
inline constexpr AtlasRegion kRoomWall{0, 0.5f, 1, 1};
inline constexpr AtlasRegion kRoomFloor{0, 0, 0.5f, 0.5f};
inline constexpr AtlasRegion kRoomCeiling{0.5f, 0, 1, 0.5f};
inline constexpr std::array kRoomRegions{kRoomWall, kRoomFloor, kRoomCeiling};
inline constexpr MaterialLayout kRoom{kNoRepeat, kRoomRegions};

// Pipes and cables, v along their length: u once around each.
inline constexpr AtlasRegion kPipe{0, 0, 0.5f, 1};
inline constexpr AtlasRegion kCable{0.5f, 0, 1, 1};
inline constexpr std::array kPipeRegions{kPipe, kCable};
inline constexpr MaterialLayout kPipes{kRepeatsAlongV, kPipeRegions};

// The hanging lamp, u once around: the shade's glowing inside, its outside, the cord.
inline constexpr AtlasRegion kShadeInside{0, 0, 1, 0.25f};
inline constexpr AtlasRegion kShadeOutside{0, 0.25f, 1, 0.75f};
inline constexpr AtlasRegion kCord{0, 0.75f, 1, 1};
inline constexpr std::array kLampRegions{kShadeInside, kShadeOutside, kCord};
inline constexpr MaterialLayout kLamp{kRepeatsAlongU, kLampRegions};

// Straps running along v, and the electrode's metal, u once around.
inline constexpr AtlasRegion kStrap{0, 0, 0.5f, 1};
inline constexpr AtlasRegion kElectrode{0.5f, 0, 1, 1};
inline constexpr std::array kStrapAndElectrodeRegions{kStrap, kElectrode};
inline constexpr MaterialLayout kStrapsAndElectrode{kRepeatsAlongV, kStrapAndElectrodeRegions};

// The chair's wood: planks across v, the grain along u.
inline constexpr int kChairPlanks = 4;
constexpr AtlasRegion chairPlank(int index) {
    const float height = 1.0f / kChairPlanks;
    return {0, height * static_cast<float>(index), 1, height * static_cast<float>(index + 1)};
}
inline constexpr std::array kChairPlankRegions{chairPlank(0), chairPlank(1), chairPlank(2),
                                               chairPlank(3)};
static_assert(kChairPlankRegions.size() == kChairPlanks);
inline constexpr MaterialLayout kChairWood{kRepeatsAlongU, kChairPlankRegions};

// The octagonal chamber, u once around with one column per side: the walls
// from the floor to the roof edge, the window glass above.
inline constexpr int kChamberSides = 8;
inline constexpr AtlasRegion kChamberWalls{0, 0, 1, 0.875f};
inline constexpr AtlasRegion kChamberGlass{0, 0.875f, 1, 1};
inline constexpr std::array kChamberRegions{kChamberWalls, kChamberGlass};
inline constexpr MaterialLayout kChamberShell{kRepeatsAlongU, kChamberRegions};

// One picture over the whole texture: a face (floor, door, panel), a surface
// that wraps along u (once around a tank, along a strap), or one that tiles.
inline constexpr MaterialLayout kFace{kNoRepeat, kWholeRegion};
inline constexpr MaterialLayout kWrapsAlongU{kRepeatsAlongU, kWholeRegion};
inline constexpr MaterialLayout kTiles{kRepeatsBoth, kWholeRegion};

} // namespace atlas
