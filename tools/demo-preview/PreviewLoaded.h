// What the preview's files share of one session: the load of the data and
// the real clock's frames.
#pragma once

#include "app/Demo.h"
#include "app/DemoReplay.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "tools/demo-preview/PreviewSession.h"

#include <GL/gl.h>

#include <cstdint>
#include <memory>

// Without --fps, frames are milliseconds and a seek replays every 16th, as a
// 60 Hz display shows them.
constexpr int kRealClockRate = 1000;
constexpr std::int64_t kRealClockStride = 16;

// One load of the data: the demo with its window, its song's rendering, the
// replay that drives it and the device playing the rendering.
struct PreviewSession::Loaded {
    DisplaySettings display;
    std::unique_ptr<Demo> demo;
    std::unique_ptr<SongRendering> rendering;
    std::unique_ptr<DemoReplay> replay;
    RenderingPlayback playback;
    bool soundOutput = false;
    // The picture shown, in a texture of the first power of two that holds
    // it, made in this load's context.
    GLuint pictureTexture = 0;
    int textureSide = 1;

    ~Loaded() {
        playback.stop();
        replay.reset();
        rendering.reset();
        demo.reset();
        musickit::freeSong(songHandle);
        songHandle = nullptr;
    }
};
