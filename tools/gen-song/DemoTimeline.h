// The demo's scene timeline as the song is composed to it, and the channels
// on which the scenes read their cues.
#pragma once

#include <array>

enum class SceneKind { intro, gear, execution, greetings };

struct TimelineScene {
    const char* name; // as the scene's setup names it
    SceneKind kind;
    double start; // seconds of demo time
    double end;
};

inline constexpr std::array<TimelineScene, 10> demoTimeline = {{
    {"intro", SceneKind::intro, 0.0, 9.0},
    {"info", SceneKind::gear, 9.0, 31.5},
    {"chair", SceneKind::execution, 31.5, 47.5},
    {"chamber1", SceneKind::execution, 47.5, 63.5},
    {"injection", SceneKind::execution, 63.5, 80.0},
    {"info", SceneKind::greetings, 80.0, 90.0},
    {"chair", SceneKind::execution, 90.0, 98.0},
    {"chamber1", SceneKind::execution, 98.0, 106.0},
    {"injection", SceneKind::execution, 106.0, 114.0},
    {"info", SceneKind::gear, 114.0, 124.0},
}};

// Channels (from 0) that the scenes read.
inline constexpr int flashChannel = 3; // execution scenes: white flash
inline constexpr int cutChannel = 4;   // execution scenes: next shot; gear scenes: grain on
inline constexpr int fadeChannel = 6;  // gear scenes: grain fades out

const char* sceneKindName(SceneKind kind);
