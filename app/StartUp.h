// The start-up steps between making the demo and starting its song, in their
// fixed order. The entry point and the capture tool both start the demo
// through this, so they load exactly the same way.
#pragma once

#include "app/Demo.h"
#include "app/SongHandle.h"
#include "music/MusicKit.h"
#include "system/MemoryReuse.h"

#include <functional>

struct StartUpStep {
    const char* name;
    bool (Demo::*run)();
};

// Starts reading the images, opens the window, loads the song, loads
// textures, models and material textures, sets up the scenes, prepares the
// first mesh and has the driver ready for every scene's drawing.
inline constexpr StartUpStep kStartUpSteps[] = {
    {"read ahead", &Demo::readAhead},
    {"window", &Demo::openWindow},
    {"init", &Demo::init},
    {"textures", &Demo::loadTextures},
    {"models", &Demo::loadModels},
    {"material textures", &Demo::loadMaterialTextures},
    {"scenes", &Demo::setupScenes},
    {"first mesh", &Demo::prepareFirstMesh},
    {"warm-up", &Demo::warmUpScenes},
};

// Told the name of each step once it has run (a benchmark times them).
using StepDone = std::function<void(const char* step)>;

// Runs the steps in order. Raises the window layer's errors as text; loading
// problems are reported where they happen.
inline void prepareDemo(Demo& demo, const StepDone& done = {}) {
    keepFreedMemory();
    for (const StartUpStep& step : kStartUpSteps) {
        (demo.*step.run)();
        if (done)
            done(step.name);
    }
}

// The same steps again in the window that is open, after what they made
// before (the song too) is let go: a driver that reloads changed data.
inline void reloadDemo(Demo& demo, const StepDone& done = {}) {
    demo.unloadContent();
    musickit::freeSong(songHandle);
    songHandle = nullptr;
    for (const StartUpStep& step : kStartUpSteps) {
        if (step.run == &Demo::openWindow)
            continue;
        (demo.*step.run)();
        if (done)
            done(step.name);
    }
}
