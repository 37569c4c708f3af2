// The demo rendered frame-exact: the real Demo with its scenes and data, its
// clock replaced by a frame clock (frame n at n x 1000 / fps ms) and its song
// mixed offline in step with it, so the note flags the scenes read are those
// of the row heard at that frame. Frames are drawn into a hidden window.
#pragma once

#include "app/FrameClock.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct CaptureSettings {
    FrameClock clock;
    int width = 800;
    int height = 600;
    std::filesystem::path dataDir; // holds data.rar and the song
};

struct CapturedFrame {
    std::int64_t index = 0;
    std::uint32_t tick = 0;  // ms of demo clock
    std::uint32_t scene = 0; // index into the scene table
    // Update, render and the driver finishing the picture (for a frame with
    // pixels: until they are read).
    double renderSeconds = 0.0;
    int width = 0;
    int height = 0;
    // B, G, R, A bytes, bottom row first, as OpenGL hands them; empty unless asked for.
    std::span<const std::uint8_t> bgra;
};

// Seconds of each start-up step, in the order they ran.
struct StartUpTimes {
    struct Step {
        std::string name;
        double seconds = 0.0;
    };
    std::vector<Step> steps;
    double total() const;
};

// What is known once the demo is loaded, before its first frame.
struct CaptureStart {
    double demoSeconds = 0.0; // the scenes' lengths added up
    bool withSound = false;   // the song was loaded and is mixed
    StartUpTimes startUp;
};

// What the capture hands on, frame by frame and block by block.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // Called once the data is loaded, before the first frame.
    virtual void started(const CaptureStart& start) = 0;
    virtual bool wantsPixels(std::int64_t frame) const = 0;
    // Every drawn frame, in order; the pixels only for the call. False ends the capture.
    virtual bool frame(const CapturedFrame& frame) = 0;
    // Every mixed block in order; `first` is its first sample frame.
    virtual void sound(std::int64_t first, std::span<const std::int16_t> stereo) = 0;
};

struct CaptureOutcome {
    bool ok = false;
    std::string error;           // why not, when not ok
    bool withSound = false;      // the song was loaded and mixed
    std::int64_t lastFrame = -1; // the last frame handed to the sink
};

// Runs the demo until it ends or the sink says stop. After the last frame the
// sound is mixed on to the end of that frame's time. One capture per process
// at a time (the demo's song and window are program-wide).
CaptureOutcome runCapture(const CaptureSettings& settings, CaptureSink& sink);
