// The demo's scenes in playing order, the length the timeline plays each for,
// and the song channels on which the scenes read their cues. The scenes, the
// song's score, the cue inspector, the capture and the tests all read them here.
#pragma once

#include <array>
#include <cstddef>

enum class SceneKind { Intro, Gear, Execution, Greetings };

struct TimelineScene {
    const char* name; // as the scene names itself
    SceneKind kind;
    float length;       // seconds
    double start = 0.0; // seconds of demo time: the lengths before it added up
    double end = 0.0;
};

// Positions in the timeline.
enum class TimelineEntry : std::size_t {
    Intro,
    Info,
    Chair,
    Chamber,
    Injection,
    Greetings,
    Chair2,
    Chamber2,
    Injection2,
    Credits,
};

namespace timelinedetail {

template <std::size_t N>
constexpr std::array<TimelineScene, N> withTimes(std::array<TimelineScene, N> scenes) {
    double time = 0.0;
    for (TimelineScene& scene : scenes) {
        scene.start = time;
        time += scene.length;
        scene.end = time;
    }
    return scenes;
}

} // namespace timelinedetail

inline constexpr std::array<TimelineScene, 10> kDemoTimeline = timelinedetail::withTimes<10>({{
    {"intro", SceneKind::Intro, 9.0f},
    {"info", SceneKind::Gear, 22.5f},
    {"chair", SceneKind::Execution, 16.0f},
    {"chamber1", SceneKind::Execution, 16.0f},
    {"injection", SceneKind::Execution, 16.5f},
    {"info", SceneKind::Greetings, 10.0f},
    {"chair", SceneKind::Execution, 8.0f},
    {"chamber1", SceneKind::Execution, 8.0f},
    {"injection", SceneKind::Execution, 8.0f},
    {"info", SceneKind::Gear, 10.0f},
}});
static_assert(kDemoTimeline.size() == std::size_t(TimelineEntry::Credits) + 1);

constexpr const TimelineScene& timelineScene(TimelineEntry entry) {
    return kDemoTimeline[static_cast<std::size_t>(entry)];
}

// The end of the last scene: the demo's whole length.
inline constexpr double kDemoSeconds = kDemoTimeline.back().end;

// Channels (from 0) that the scenes read.
inline constexpr int kFlashChannel = 3; // execution scenes: white flash
inline constexpr int kCutChannel = 4;   // execution scenes: next shot; gear scenes: grain on
inline constexpr int kFadeChannel = 6;  // gear scenes: grain fades out

constexpr const char* sceneKindName(SceneKind kind) {
    switch (kind) {
    case SceneKind::Intro:
        return "intro";
    case SceneKind::Gear:
        return "gear";
    case SceneKind::Execution:
        return "execution";
    case SceneKind::Greetings:
        return "greetings";
    }
    return "?";
}
