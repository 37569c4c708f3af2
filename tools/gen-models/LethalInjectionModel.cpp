// The lethal injection room: a tiled room with a ceiling light, the gurney along y (head at +y)
// with arm boards, its mattress and straps, a stool beside it; the straps' buckles in a file of
// their own.
#include "tools/gen-models/Models.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr float kRoomHalf = 230;
constexpr float kRoomHeight = 260;
// Heights are measured from the floor at z = 0. The arm parts in straps() and mattress() use
// literal heights (78, 83, 84.5) that build on this value, so they must move with it.
constexpr float kFrameTop = 80;
constexpr float kMattressTop = 90;
constexpr float kMattressHalfWidth = 31;
// Where the body straps cross the gurney, and where the arm straps cross the arm boards.
constexpr float kStrapY[] = {-88, -45, 0, 40};
constexpr float kArmStrapX = 70;
constexpr float kStrapHalfWidth = 4;
// A height and not a length: the hanging ends reach from 91.5 down to 62.
constexpr float kStrapDrop = 62;

// How often the parts repeat their materials' textures.
const Surface leather{atlas::kWhole, 50, 0, Surface::Longer::U};
const Surface vinyl{atlas::kWhole, 60, 60};
const Surface paintedSteel{atlas::kWhole, 30, 30};
// Longer::U matters only for the boxes; tubes made of this steel read just the rectangle and
// vPeriod.
const Surface stainless{atlas::kWhole, 60, 60, Surface::Longer::U};

ModelObject light() {
    ModelObject object = meshObject("Omni01", "");
    object.light = Vec3{0, 0, 240};
    return object;
}

ModelObject straps() {
    ModelObject object = meshObject("spaender", "spaender");
    MeshBuilder b(object);
    const float w = kStrapHalfWidth;
    // At 32, one unit outside the mattress, the hanging ends clear its sides and lie against the
    // edge of the gurney slab, which also ends at 32.
    const float x = kMattressHalfWidth + 1;
    for (const float y : kStrapY) {
        b.box({-x, y - w, kMattressTop}, {x, y + w, kMattressTop + 1.5f}, leather);
        for (const float side : {-1.0f, 1.0f}) {
            const float inner = side * x;
            const float outer = side * (x + 1.5f);
            // On the -x side outer (-33.5) is smaller than inner (-32), and box() needs the
            // smaller corner first.
            b.box({std::min(inner, outer), y - w, kStrapDrop},
                  {std::max(inner, outer), y + w, kMattressTop + 1.5f}, leather);
        }
    }
    for (const float side : {-1.0f, 1.0f}) {
        const float c = side * kArmStrapX;
        // The strap lies on top of the arm pad at 83. Its two ends hang at y = 37 and 61, one unit
        // clear of the steel board, which spans 38 to 60.
        b.box({c - w, 37, 83}, {c + w, 61, 84.5f}, leather);
        b.box({c - w, 35.5f, 64}, {c + w, 37, 84.5f}, leather);
        b.box({c - w, 61, 64}, {c + w, 62.5f, 84.5f}, leather);
    }
    return object;
}

ModelObject mattress() {
    ModelObject object = meshObject("madras", "madras");
    MeshBuilder b(object);
    const float x = kMattressHalfWidth;
    b.box({-x, -108, kFrameTop}, {x, 108, kMattressTop}, vinyl);
    b.box({-24, 84, kMattressTop}, {24, 104, kMattressTop + 5}, vinyl);
    for (const float side : {-1.0f, 1.0f}) {
        const float a = side * 33;
        const float c = side * 85;
        b.box({std::min(a, c), 39, 78}, {std::max(a, c), 59, 83}, vinyl);
    }
    return object;
}

ModelObject stool() {
    ModelObject object = meshObject("stol", "stol");
    MeshBuilder b(object);
    const Vec3 at{};
    const ProfilePoint seat[] = {{0, 61}, {17, 61}, {18, 59}, {18, 55}, {0, 55}};
    b.lathe(at, seat, 20, paintedSteel);
    std::vector<Vec3> ring;
    for (int i = 0; i < 3; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / 3 + 0.3f;
        const std::array leg{at + Vec3{13 * std::cos(a), 13 * std::sin(a), 55},
                             at + Vec3{20 * std::cos(a), 20 * std::sin(a), 1.5f}};
        b.tube(leg, 1.5f, 8, paintedSteel);
    }
    // Nineteen points make 18 segments: the last point repeats the first and closes the ring.
    // Radius 17.5 at height 20 is where the sloping legs pass: 13 + 7 * 35 / 53.5 is about 17.6.
    for (int i = 0; i <= 18; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / 18;
        ring.push_back(at + Vec3{17.5f * std::cos(a), 17.5f * std::sin(a), 20});
    }
    b.tube(ring, 1, 6, paintedSteel);
    // A tall, broad stool where the shot along the arm board side looks down past the gurney.
    const Vec3 place{95, -15, 0};
    // place() can turn and move but not scale, so the finished vertices are changed directly,
    // scaled about the origin before the move. The seat's top rises from 61 to 68.3, while the
    // texture coordinates keep their values.
    for (Vec3& p : object.positions)
        p = place + Vec3{p.x * 1.25f, p.y * 1.25f, p.z * 1.12f};
    return object;
}

ModelObject gurney() {
    ModelObject object = meshObject("vogn", "vogn");
    MeshBuilder b(object);
    b.box({-32, -110, kFrameTop - 6}, {32, 110, kFrameTop}, stainless);
    for (const float side : {-1.0f, 1.0f}) {
        const float a = side * 32;
        const float c = side * 86;
        b.box({std::min(a, c), 38, kFrameTop - 6}, {std::max(a, c), 60, kFrameTop - 2}, stainless);
        const std::array brace{Vec3{side * 26, 49, 40}, Vec3{side * 60, 49, kFrameTop - 6}};
        b.tube(brace, 1.5f, 8, stainless);
    }
    constexpr float kLegX = 26;
    constexpr float kLegY = 96;
    for (const float x : {-kLegX, kLegX}) {
        for (const float y : {-kLegY, kLegY}) {
            const std::array leg{Vec3{x, y, 14}, Vec3{x, y, kFrameTop - 6}};
            b.tube(leg, 2.5f, 10, stainless);
            // The wheel is a short, thick tube: radius 7 around z = 7 touches the floor at 0 and
            // reaches 14, where the leg begins.
            const std::array wheel{Vec3{x - 2.5f, y, 7}, Vec3{x + 2.5f, y, 7}};
            b.tube(wheel, 7, 14, stainless);
        }
        const std::array rail{Vec3{x, -kLegY, 24}, Vec3{x, kLegY, 24}};
        b.tube(rail, 1.8f, 8, stainless);
    }
    for (const float y : {-kLegY, kLegY}) {
        const std::array cross{Vec3{-kLegX, y, 24}, Vec3{kLegX, y, 24}};
        b.tube(cross, 1.8f, 8, stainless);
    }
    // The drip stand clamped to the head end, on the side of the stool.
    const std::array stand{Vec3{36, 104, kFrameTop - 4}, Vec3{40, 104, kFrameTop - 4},
                           Vec3{40, 104, 190}};
    // The ring at the bend is square to the mean of +x and +z, which joins the two straight pieces
    // in a mitre.
    b.tube(stand, 1.4f, 8, stainless);
    const std::array hook{Vec3{28, 104, 186}, Vec3{52, 104, 186}};
    b.tube(hook, 1, 6, stainless);
    return object;
}

ModelObject tiledRoom() {
    ModelObject object = meshObject("rum", "rum");
    MeshBuilder(object).room({-kRoomHalf, -kRoomHalf, 0}, {kRoomHalf, kRoomHalf, kRoomHeight},
                             atlas::kRoomWall, atlas::kRoomFloor, atlas::kRoomCeiling);
    return object;
}

} // namespace

// The material names repeat those given to meshObject(), which tie each mesh to its texture;
// rename both together.
ModelFile lethalInjectionModel() {
    return {.path = "data/objects/lethal_injection/lethal_injection.3ds",
            .materials = {{"spaender", "spaender_L&T_0000.tga"},
                          {"madras", "madras_L&T_0000.tga"},
                          {"stol", "stol_L&T_0000.tga"},
                          {"vogn", "vogn_L&T_0000.tga"},
                          {"rum", "rum_L&T_0000.tga"}},
            .objects = {light(), straps(), mattress(), stool(), gurney(), tiledRoom()}};
}

ModelFile strapBucklesModel() {
    ModelObject buckles = meshObject("spaender_buckles", "buckle");
    MeshBuilder b(buckles);
    const Surface metal{atlas::kWhole};
    // 33.5 is the outer face of the hanging straps (32 plus a thickness of 1.5), so the buckles
    // sit on it. They reach 1.5 beyond the strap's width on either side.
    const float x = kMattressHalfWidth + 2.5f;
    for (const float y : kStrapY)
        for (const float side : {-1.0f, 1.0f}) {
            const float inner = side * x;
            const float outer = side * (x + 1.5f);
            b.box({std::min(inner, outer), y - 5.5f, 70}, {std::max(inner, outer), y + 5.5f, 79},
                  metal);
        }
    // side shifts only the centre here, so the corners need no min and max. The buckle ends at y =
    // 35.5, the outer face of the arm strap's -y end.
    for (const float side : {-1.0f, 1.0f})
        b.box({side * kArmStrapX - 5.5f, 33.5f, 70}, {side * kArmStrapX + 5.5f, 35.5f, 79}, metal);
    return {.path = "data/objects/lethal_injection/spaender.3ds",
            .materials = {{.name = "buckle", .textureFile = ""}},
            .objects = {buckles}};
}
