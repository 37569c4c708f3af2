// The gas chamber: an octagonal steel chamber on a plinth with open windows, two chairs inside,
// the plated room around it, the door, a gas tank piped to the chamber and a control panel.
#include "tools/gen-models/Models.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSides = atlas::kChamberSides;
constexpr float kShellRadius = 90; // to the corners: 180 wide
const float apothem = kShellRadius * std::cos(std::numbers::pi_v<float> / kSides);
const float faceWidth = 2 * kShellRadius * std::sin(std::numbers::pi_v<float> / kSides);
constexpr float kShellHeight = 170;
constexpr float kWallThickness = 4;
// Facing the back corner of the room, so the shots along the chamber's -x side look through a
// window at the chairs instead of at the door from close by.
constexpr int kDoorFace = 3; // facing -x, +y
constexpr float kWindowHalfWidth = 20;
constexpr float kWindowBottom = 34;
constexpr float kWindowTop = 134;
constexpr float kFloorLevel = -45; // the room's floor; the chamber stands on its plinth at 0
constexpr float kRoomHalf = 260;
constexpr float kPlinthRadius = 72; // set in under the shell: the lowest shots see the chamber
constexpr float kRoomTop = 260;

// The parts on their materials' atlas regions.
constexpr float kWallTop = atlas::kChamberWalls.v1; // the roof edge; glass above
const Surface glass{atlas::kChamberGlass};
const Surface chairSteel{atlas::kWhole, 40, 40};
const Surface wholeFace{atlas::kWhole};
const Surface faceEdge{{0, 0, 0.06f, 1}}; // a sliver of the door's edge
constexpr UvRect kPlates = atlas::kWhole;

// Part of a wall face, in the face's frame (x out of the face, y along it), with its share of
// the face's column of the shell texture.
Surface shellPart(int face, float y0, float y1, float z0, float z1) {
    const auto u = [face](float y) { return (face + (y / faceWidth + 0.5f)) / kSides; };
    const auto v = [](float z) { return z / kShellHeight * kWallTop; };
    return {{u(y0), v(z0), u(y1), v(z1)}};
}

void outerPanel(MeshBuilder& b, int face, float y0, float y1, float z0, float z1) {
    const float x = apothem;
    b.quad({x, y0, z0}, {x, y1, z0}, {x, y1, z1}, {x, y0, z1}, shellPart(face, y0, y1, z0, z1));
}

// The inside is dark: it is lined with the glass part of the texture.
void innerPanel(MeshBuilder& b, float y0, float y1, float z0, float z1) {
    const float x = apothem - kWallThickness;
    const float k = x / apothem;
    b.quad({x, y1 * k, z0}, {x, y0 * k, z0}, {x, y0 * k, z1}, {x, y1 * k, z1}, glass);
}

void wallFace(MeshBuilder& b, int face) {
    const float half = faceWidth / 2;
    if (face == kDoorFace) {
        outerPanel(b, face, -half, half, 0, kShellHeight);
        innerPanel(b, -half, half, 0, kShellHeight);
        return;
    }
    const float w = kWindowHalfWidth;
    const float rows[][4] = {{-half, half, 0, kWindowBottom},
                             {-half, half, kWindowTop, kShellHeight},
                             {-half, -w, kWindowBottom, kWindowTop},
                             {w, half, kWindowBottom, kWindowTop}};
    for (const auto& r : rows) {
        outerPanel(b, face, r[0], r[1], r[2], r[3]);
        innerPanel(b, r[0], r[1], r[2], r[3]);
    }
    // The window's reveal through the wall.
    const float xo = apothem;
    const float xi = apothem - kWallThickness;
    const Surface reveal = shellPart(face, -w, w, kWindowBottom, kWindowBottom + 4);
    b.quad({xi, -w, kWindowBottom}, {xi, w, kWindowBottom}, {xo, w, kWindowBottom},
           {xo, -w, kWindowBottom}, reveal);
    b.quad({xo, -w, kWindowTop}, {xo, w, kWindowTop}, {xi, w, kWindowTop}, {xi, -w, kWindowTop},
           reveal);
    b.quad({xo, -w, kWindowBottom}, {xo, -w, kWindowTop}, {xi, -w, kWindowTop},
           {xi, -w, kWindowBottom}, reveal);
    b.quad({xi, w, kWindowBottom}, {xi, w, kWindowTop}, {xo, w, kWindowTop}, {xo, w, kWindowBottom},
           reveal);
}

// A flat octagon at height z (floor or ceiling inside the shell).
void octagon(MeshBuilder& b, float radius, float z, const Surface& surface) {
    const ProfilePoint disc[] = {{0, z}, {radius, z}};
    b.lathe({0, 0, 0}, disc, kSides, surface, 180.0f / kSides);
}

ModelObject chamber() {
    ModelObject object = meshObject("Capsule01", "Capsule01");
    MeshBuilder b(object);
    for (int face = 0; face < kSides; ++face) {
        b.place({0, 0, 0}, 360.0f / kSides * face);
        wallFace(b, face);
    }
    b.place({0, 0, 0});
    const float corner = 180.0f / kSides; // the lathe's corners on the shell's corners
    const Surface roofBand{{0, 0.8f, 1, kWallTop}};
    const ProfilePoint roof[] = {{kShellRadius, kShellHeight}, {70, 190}, {36, 211}, {14, 217}};
    b.lathe({0, 0, 0}, roof, kSides, roofBand, corner);
    const ProfilePoint vent[] = {{12, 217}, {12, 246}, {16, 246}, {16, 251}, {0, 251}};
    b.lathe({0, 0, 0}, vent, 12, roofBand);
    octagon(b, kShellRadius, 2, Surface{{0, 0, 1, 0.1f}});
    octagon(b, kShellRadius, kShellHeight - 0.5f, glass);
    return object;
}

// A perforated steel chair facing -x in its own frame, seat centre above the origin.
ModelObject chamberChair(const char* name, Vec3 at) {
    ModelObject object = meshObject(name, "Cylinder05");
    MeshBuilder b(object);
    // Both chairs face the windows towards the witnesses (-x, -y).
    b.place(at, 45);
    b.box({-18, -18, 40}, {18, 18, 44}, chairSteel);
    b.box({15, -18, 48}, {18, 18, 100}, chairSteel);
    for (const float x : {-15.0f, 15.0f})
        for (const float y : {-15.0f, 15.0f}) {
            const std::array leg{Vec3{x, y, 0}, Vec3{x, y, 40}};
            b.tube(leg, 1.6f, 8, chairSteel);
        }
    for (const float y : {-17.0f, 17.0f}) {
        const std::array arm{Vec3{-16, y, 44}, Vec3{-16, y, 62}, Vec3{16, y, 62}, Vec3{16, y, 100}};
        b.tube(arm, 1.4f, 8, chairSteel);
        // Straps on the armrests.
        b.box({-12, y - 2.5f, 60}, {-6, y + 2.5f, 64.5f}, chairSteel);
    }
    return object;
}

// The plated room with the raised floor the chamber stands on.
ModelObject floorAndRoom() {
    ModelObject object = meshObject("Box01", "Box01");
    MeshBuilder b(object);
    b.room({-kRoomHalf, -kRoomHalf, kFloorLevel}, {kRoomHalf, kRoomHalf, kRoomTop}, kPlates,
           kPlates, kPlates);
    const ProfilePoint plinth[] = {{kPlinthRadius, kFloorLevel}, {kPlinthRadius, 0}, {0, 0}};
    b.lathe({0, 0, 0}, plinth, kSides, Surface{atlas::kWhole}, 180.0f / kSides);
    return object;
}

ModelObject door() {
    ModelObject object = meshObject("Box02_T", "Box02_T");
    MeshBuilder b(object);
    b.place({0, 0, 0}, 360.0f / kSides * kDoorFace);
    const float x0 = apothem;
    const float x1 = apothem + 3;
    constexpr float kY = 24;
    constexpr float kZ0 = 6;
    constexpr float kZ1 = 150;
    b.frontedBox({x0, -kY, kZ0}, {x1, kY, kZ1}, wholeFace, faceEdge);
    // The locking wheel on its shaft, and two hinges.
    constexpr int kRim = 16;
    constexpr float kWheelRadius = 13;
    constexpr float kWheelZ = 80;
    std::vector<Vec3> ring;
    for (int i = 0; i <= kRim; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * i / kRim;
        ring.push_back({x1 + 8, kWheelRadius * std::cos(a), kWheelZ + kWheelRadius * std::sin(a)});
    }
    b.tube(ring, 1.6f, 8, faceEdge);
    for (int i = 0; i < 4; ++i) {
        const float a = std::numbers::pi_v<float> / 2 * i + 0.4f;
        const std::array spoke{
            Vec3{x1 + 8, 0, kWheelZ},
            Vec3{x1 + 8, kWheelRadius * std::cos(a), kWheelZ + kWheelRadius * std::sin(a)}};
        b.tube(spoke, 1.2f, 6, faceEdge);
    }
    const std::array shaft{Vec3{x1, 0, kWheelZ}, Vec3{x1 + 9, 0, kWheelZ}};
    b.tube(shaft, 2.5f, 8, faceEdge);
    for (const float z : {30.0f, 125.0f})
        b.box({x0, -kY - 5, z}, {x1 + 2, -kY + 2, z + 12}, faceEdge);
    return object;
}

ModelObject gasTank() {
    ModelObject object = meshObject("Cylinder04", "Cylinder04");
    MeshBuilder b(object);
    // Behind the chamber, off the line of the shots from the witnesses' side.
    constexpr float kX = 25;
    const Vec3 at{kX, 200, kFloorLevel};
    const Surface whole{atlas::kWhole};
    const ProfilePoint body[] = {{22, 0}, {22, 130}, {18, 142}, {8, 148}, {0, 149}};
    // u 0.5 is lit: turn it towards the cameras on the chamber's -x side.
    b.lathe(at, body, 20, whole, 62);
    // The feed pipe into the chamber below its window, with a valve.
    const Surface pipe{{0.45f, 0.45f, 0.55f, 0.55f}};
    const std::array feed{Vec3{kX, 181, 25}, Vec3{kX, apothem - 1, 25}};
    b.tube(feed, 3, 10, pipe);
    const std::array stem{Vec3{kX, 135, 25}, Vec3{kX, 135, 38}};
    b.tube(stem, 1.2f, 6, pipe);
    const ProfilePoint wheel[] = {{0, 38}, {7, 38}, {7, 40}, {0, 40}};
    b.lathe({kX, 135, 0}, wheel, 12, pipe);
    return object;
}

ModelObject controlPanel() {
    ModelObject object = meshObject("Box10", "Box10");
    MeshBuilder b(object);
    const Surface edge{{0, 0, 0.05f, 0.05f}};
    // Kept small: the low shots towards the back wall see it beside the chamber, not instead.
    const float front = kRoomHalf - 24;
    constexpr float kLeft = -226;
    constexpr float kRight = -166;
    constexpr float kTop = 65;
    b.box({kLeft, front, kFloorLevel}, {kRight, kRoomHalf, kTop}, edge);
    // The front, facing -y: seen from the room, +x is on the right.
    const float y = front - 0.1f;
    b.quad({kLeft, y, kFloorLevel}, {kRight, y, kFloorLevel}, {kRight, y, kTop}, {kLeft, y, kTop},
           wholeFace);
    // The cable duct to the chamber over the floor.
    const std::array duct{Vec3{kRight - 10, front, kFloorLevel + 3},
                          Vec3{-120, 120, kFloorLevel + 3}, Vec3{-50, 50, kFloorLevel + 3}};
    b.tube(duct, 3, 8, edge);
    return object;
}

Vec3 chairSeat(float along) {
    // In a frame turned by 45 degrees: 20 back from the centre, along the row of two.
    const float c = std::cos(std::numbers::pi_v<float> / 4);
    return {20 * c - along * c, 20 * c + along * c, 0};
}

} // namespace

ModelFile gasChamberModel() {
    return {.path = "data/objects/gas_chamber/gas_chamber.3ds",
            .materials = {{"Capsule01", "Capsule01_L&T_0000.tga"},
                          {"Cylinder05", "Cylinder05_L&T_0000.tga"},
                          {"Box01", "Box01_L&T_0000.tga"},
                          {"Box02_T", "Box02_T_0000.tga"},
                          {"Cylinder04", "Cylinder04_L&T_0000.tga"},
                          {"Box10", "Box10_L&T_0000.tga"}},
            .objects = {chamber(), chamberChair("Cylinder05", chairSeat(24)),
                        chamberChair("Cylinder06", chairSeat(-24)), floorAndRoom(), door(),
                        gasTank(), controlPanel()}};
}
