// The electric chair room: a bare concrete room, pipes and cables, a lamp over the chair, the
// straps and head electrode, and the wooden chair facing -y.
#include "tools/gen-models/Models.h"

#include <array>

namespace {

// The parts on the atlas regions of the room's materials.
const Surface pipe{atlas::kPipe, 0, 80};
const Surface cable{atlas::kCable, 0, 40};
const Surface shadeInside{atlas::kShadeInside};
const Surface shadeOutside{atlas::kShadeOutside};
const Surface cord{atlas::kCord};
const Surface strap{atlas::kStrap, 0, 40, Surface::Longer::V};
const Surface electrode{atlas::kElectrode, 0, 30};
Surface plank(int index) {
    return {atlas::chairPlank(index), 120, 0, Surface::Longer::U};
}

constexpr float kRoomHalf = 320;
constexpr float kRoomHeight = 300;
// The chair and what is fixed to it are built at these factors: broad enough to hold the far
// shots, low enough (about 130) that the low close shots keep its top.
constexpr float kChairBreadth = 1.15f;
constexpr float kChairHeight = 0.92f;

Vec3 onChair(Vec3 p) {
    return {p.x * kChairBreadth, p.y * kChairBreadth, p.z * kChairHeight};
}

void fitToChair(ModelObject& object) {
    for (Vec3& p : object.positions)
        p = onChair(p);
}

ModelObject room() {
    ModelObject object = meshObject("Box05", "Box05");
    MeshBuilder(object).room({-kRoomHalf, -kRoomHalf, 0}, {kRoomHalf, kRoomHalf, kRoomHeight},
                             atlas::kRoomWall, atlas::kRoomFloor, atlas::kRoomCeiling);
    return object;
}

ModelObject pipesAndCables() {
    ModelObject object = meshObject("roer", "roer");
    MeshBuilder b(object);
    const float wall = kRoomHalf - 10;
    // Two pipes round every wall under the ceiling and two heating pipes over the floor, so the
    // far shots see more than bare walls; a riser in the corner feeds them.
    constexpr float kLow = 245;
    for (const float z : {30.0f, 46.0f, kLow, 262.0f})
        for (const float side : {-wall, wall}) {
            const std::array alongX{Vec3{-kRoomHalf, side, z}, Vec3{kRoomHalf, side, z}};
            b.tube(alongX, 7, 10, pipe);
            const std::array alongY{Vec3{side, -kRoomHalf, z}, Vec3{side, kRoomHalf, z}};
            b.tube(alongY, 7, 10, pipe);
        }
    const std::array riser{Vec3{-wall, 200, 0}, Vec3{-wall, 200, kLow}};
    b.tube(riser, 7, 10, pipe);
    // The switch box on the back wall, left of the chair where the shots along the front end,
    // with its conduit to the ceiling.
    b.box({-165, wall - 12, 80}, {-85, kRoomHalf, 185}, {atlas::kPipe});
    const std::array conduit{Vec3{-125, wall, 185}, Vec3{-125, wall, kRoomHeight}};
    b.tube(conduit, 3, 8, pipe);
    // The cables: down the wall, over the floor to the chair, up its back to the head
    // electrode; a branch to the cuff on the right front leg.
    const std::array head{Vec3{-125, wall - 8, 80}, Vec3{-125, wall - 8, 4}, Vec3{-125, 250, 3},
                          Vec3{-60, 120, 3},        onChair({15, 48, 3}),    onChair({5, 38, 10}),
                          onChair({5, 35, 60}),     onChair({4, 35, 140}),   onChair({2, 34, 161})};
    b.tube(head, 2, 8, cable);
    const std::array leg{Vec3{-60, 120, 3}, onChair({42, 20, 3}), onChair({40, -26, 4}),
                         onChair({38, -26, 32})};
    b.tube(leg, 1.6f, 8, cable);
    return object;
}

ModelObject lamp() {
    ModelObject object = meshObject("lys", "lys");
    MeshBuilder b(object);
    const std::array hanger{Vec3{0, 0, kRoomHeight}, Vec3{0, 0, 222}};
    b.tube(hanger, 1.2f, 8, cord);
    const ProfilePoint fitting[] = {{4, 22}, {6, 18}, {6, 12}};
    b.lathe({0, 0, 200}, fitting, 12, cord);
    const ProfilePoint outside[] = {{34, 0}, {28, 7}, {14, 17}, {6, 22}};
    b.lathe({0, 0, 200}, outside, 24, shadeOutside);
    const ProfilePoint inside[] = {{33, 0.5f}, {27, 7}, {13, 16}, {5, 21}};
    b.lathe({0, 0, 200}, inside, 24, shadeInside);
    const ProfilePoint bulb[] = {{0, 4}, {4, 5}, {6, 9}, {4, 13}, {2, 15}};
    b.lathe({0, 0, 200}, bulb, 12, shadeInside);
    return object;
}

ModelObject strapsAndElectrode() {
    ModelObject object = meshObject("tilbehoer", "tilbehoer");
    MeshBuilder b(object);
    for (const float side : {-1.0f, 1.0f}) {
        const auto x = [side](float a, float c) {
            return side > 0 ? std::array{a, c} : std::array{-c, -a};
        };
        // Wrist strap around the armrest with its loose end hanging down.
        const auto wrist = x(28, 41);
        b.box({wrist[0], -15, 77}, {wrist[1], -6, 85}, strap);
        const auto end = x(41, 42.5f);
        b.box({end[0], -14, 58}, {end[1], -7, 85}, strap);
        // Ankle strap around the front leg.
        const auto ankle = x(27, 38);
        b.box({ankle[0], -32, 18}, {ankle[1], -21, 25}, strap);
    }
    // Chest strap across the back.
    b.box({-38, 22, 104}, {38, 33, 113}, strap);
    // Cuff electrode on the right front leg.
    b.box({27.5f, -31.5f, 28}, {37.5f, -21.5f, 36}, electrode);
    // The head electrode hangs from a bracket over the back.
    const std::array bracket{Vec3{0, 31, 138}, Vec3{0, 31, 160}, Vec3{0, 8, 160}, Vec3{0, 8, 152}};
    b.tube(bracket, 2, 8, electrode);
    const ProfilePoint cap[] = {{13, 0}, {14, 4}, {11, 10}, {5, 13}, {0, 14}};
    b.lathe({0, 8, 138}, cap, 16, electrode);
    const ProfilePoint band[] = {{14.5f, -3}, {14.5f, 3}};
    b.lathe({0, 8, 138}, band, 16, strap);
    fitToChair(object);
    return object;
}

ModelObject chair() {
    ModelObject object = meshObject("stol", "stol");
    MeshBuilder b(object);
    b.box({-58, -58, 0}, {58, 52, 6}, plank(0));
    for (const float x : {-36.0f, 29.0f})
        for (const float y : {-30.0f, 23.0f})
            b.box({x, y, 6}, {x + 7, y + 7, 50}, plank(1));
    b.box({-37, -31, 50}, {37, 31, 57}, plank(2));
    // Back: posts up from the rear legs and three boards between them.
    for (const float x : {-36.0f, 29.0f})
        b.box({x, 24, 57}, {x + 7, 31, 142}, plank(1));
    for (int i = 0; i < 4; ++i) {
        const float z = 62 + 20.0f * i;
        b.box({-29, 25, z}, {29, 30, z + 16}, plank(3));
    }
    // Armrests on front supports, boarded up below to the seat.
    for (const float x : {-40.0f, 29.0f}) {
        b.box({x, -34, 78}, {x + 11, 32, 84}, plank(2));
        b.box({x + 1, -30, 57}, {x + 7, -24, 78}, plank(1));
        b.box({x + 2, -24, 60}, {x + 6, 24, 74}, plank(3));
    }
    // An apron under the front of the seat.
    b.box({-29, -31, 30}, {29, -27, 50}, plank(2));
    // Footrest on two bars from the front legs.
    b.box({-31, -54, 10}, {31, -40, 16}, plank(3));
    for (const float x : {-33.0f, 29.0f})
        b.box({x, -54, 11}, {x + 4, -30, 15}, plank(1));
    fitToChair(object);
    return object;
}

} // namespace

ModelFile electricChairModel() {
    return {.path = "data/objects/electric_chair/electric_chair.3ds",
            .materials = {{"Box05", "Box05_L&T_0001.tga"},
                          {"roer", "roer_L&T_0000.tga"},
                          {"lys", "lys_L&T_0000.tga"},
                          {"tilbehoer", "tilbehoer_L&T_0000.tga"},
                          {"stol", "stol_L&T_0000.tga"}},
            .objects = {room(), pipesAndCables(), lamp(), strapsAndElectrode(), chair()}};
}
