// The framing check: renders every shot of the three execution rooms through the demo's own
// scenes, with the generated models (and their textures where they are there), offscreen.
//
// A frame is framed when the room encloses the camera (almost nothing of the black clear colour
// shows), neither the room's walls nor any other single mesh fill the view, and the room's
// subject covers a fair share of the picture. Coverage is measured in a second pass that draws
// every mesh in a colour of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct FrameCoverage {
    float background = 0; // share of pixels no mesh covers
    float room = 0;       // share of the room's enclosing mesh (walls, floor, ceiling)
    float subject = 0;    // share of the subject's meshes
    float largest = 0;    // share of the mesh that covers most
};

struct ShotFrame {
    std::string room;
    char shot = 'A';
    float progress = 0; // 0 at the shot's start, 1 where it ends by itself
    bool endless = false;
    FrameCoverage coverage;
    bool framed = false;
    std::vector<std::uint8_t> pixels; // RGB, top row first, kShotWidth x kShotHeight
};

struct ShotCheck {
    std::vector<ShotFrame> frames;
    // Middle frames of the 19 shots and a gear frame, three rows of seven, top row first.
    int sheetWidth = 0;
    int sheetHeight = 0;
    std::vector<std::uint8_t> sheet; // RGB
};

inline constexpr int kShotWidth = 400;
inline constexpr int kShotHeight = 300;

// Thresholds of a framed picture.
inline constexpr float kMaxBackground = 0.01f;
inline constexpr float kMaxRoom = 0.85f;
inline constexpr float kMinSubject = 0.05f;
inline constexpr float kMaxLargest = 0.9f;

// Progress values sampled per shot; the middle one goes on the contact sheet.
inline constexpr float kSampledProgress[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};

// Reads the five model files and the material textures below dataDir (as gen-models and
// gen-images write them). Needs a display for an OpenGL context; throws std::runtime_error when
// there is none or a model file is missing.
ShotCheck checkShots(const std::filesystem::path& dataDir);
