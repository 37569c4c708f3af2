// The execution rooms, filmed by the shot director: a note on the cut channel
// moves to the next shot, one on the flash channel flashes the screen white,
// and a full-screen image is multiplied over every frame.
//
// The six scenes differ only in data: room, shot order, length and set.
#pragma once

#include "scenes/SceneKit.h"
#include "scenes/ShotDirector.h"

#include <cstdint>
#include <span>

// A room: its shots, the meshes it prepares and draws, its multiply image.
struct ExecutionRoom {
    std::span<const Shot> shots;
    std::uint32_t firstPrepared = 0;
    std::uint32_t lastPrepared = 0;
    std::uint32_t firstDrawn = 0;
    std::uint32_t lastDrawn = 0;
    std::uint32_t multiplyImage = 0;
    bool identityBeforeFlash = false;
};

struct ExecutionSceneConfig {
    TimelineEntry entry;
    const ExecutionRoom* room = nullptr;
    std::span<const std::uint8_t> order;
    // The second set shows the cue picture on cues instead of the room's image.
    bool secondSet = false;
};

class ExecutionScene : public DemoScene {
public:
    ExecutionScene(const ExecutionSceneConfig& config, NoteFlagSource cues);

    void start() override;
    void stop() override;
    void update() override;
    void render() override;

    const ShotDirector& getDirector() const { return director; }
    const FlashFade& getFlashFade() const { return flashFade; }
    const FlashOverlay& getFlash() const { return flash; }
    // The texture list entry multiplied over the picture now.
    std::uint32_t multiplyImage() const;

private:
    void fadeCuePicture(float step);
    void followCues();

    const ExecutionSceneConfig& config;
    NoteFlagSource cues;
    ShotDirector director;
    FlashOverlay flash;
    FlashFade flashFade;
    float cuePictureLevel = 1.0f;
    bool cuePictureOn = true;
};

// First set.
class ChairScene : public ExecutionScene {
public:
    explicit ChairScene(NoteFlagSource cues = {});
};
class ChamberScene : public ExecutionScene {
public:
    explicit ChamberScene(NoteFlagSource cues = {});
};
class InjectionScene : public ExecutionScene {
public:
    explicit InjectionScene(NoteFlagSource cues = {});
};

// Second set: shorter, other shot orders, the cue picture.
class ChairScene2 : public ExecutionScene {
public:
    explicit ChairScene2(NoteFlagSource cues = {});
};
class ChamberScene2 : public ExecutionScene {
public:
    explicit ChamberScene2(NoteFlagSource cues = {});
};
class InjectionScene2 : public ExecutionScene {
public:
    explicit InjectionScene2(NoteFlagSource cues = {});
};
