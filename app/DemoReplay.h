// The demo played from any moment, frame-exact: frame n at n x 1000 / fps ms
// of the demo clock, as the capture tool plays it, with the scenes hearing
// the note flags of the song's block that holds frame n's first sample.
//
// The scenes animate by the frame steps they are given, so a moment is the
// result of the frames before it: a seek replays them, each drawn into a
// one-pixel viewport and scissor and without the meshes' faces (cheap, but
// every other call of a straight run, so the OpenGL state one frame's drawing
// leaves for the next, such as the colour and the material it tracks, is
// there too). It starts from the switch to the scene before the frame's,
// whose drawing leaves the state that scene starts in. A frame drawn after
// any seek is byte for byte the capture's frame of that moment.
//
// One replay per demo at a time; while it lives the demo's clock is its
// tick, and the song's note flags are its own (the song itself mixes nowhere).
#pragma once

#include "app/FrameClock.h"

#include <cstdint>
#include <memory>
#include <vector>

class Demo;
class HeldNoteFlags;
class SongRendering;

class DemoReplay {
public:
    // `demo` has run its start-up steps; `song` is the rendering of its song
    // (null or empty: the scenes hear no notes). Both must outlive the replay.
    DemoReplay(Demo& demo, FrameClock clock, const SongRendering* song);
    ~DemoReplay();
    DemoReplay(const DemoReplay&) = delete;
    DemoReplay& operator=(const DemoReplay&) = delete;

    // Makes `frame` the next to draw, in the state a straight run from the
    // start has there. Forward from the next frame it replays only the frames
    // between; backward it starts the timeline again.
    // With a stride above 1 only every stride-th frame between is replayed, as
    // a display of that many frames fewer would show them (the real clock's
    // seeks, not frame-exact).
    void seek(std::int64_t frame, std::int64_t stride = 1);
    // Draws the next frame into the back buffer (the caller presents it) and
    // moves on by one. False when that frame is past the demo's end: nothing
    // drawn, and the timeline has wrapped to its start.
    bool drawNext();
    // Moves on to a later frame without the frames between, as a late frame
    // of the real clock does (not frame-exact); an earlier one seeks.
    bool drawLate(std::int64_t frame);

    std::int64_t next() const { return nextFrame; }
    const FrameClock& clock() const { return frameClock; }
    // Demo milliseconds at frame `frame`.
    std::uint32_t tickAt(std::int64_t frame) const { return frameClock.tick(frame); }
    // The frames a straight run draws before the demo ends (its time past the last scene).
    std::int64_t frameCount() const { return endFrame; }
    // The scene a straight run plays at `frame`, and the first frame of a scene.
    std::size_t sceneAt(std::int64_t frame) const;
    std::int64_t sceneStart(std::size_t scene) const { return switchFrames.at(scene); }

private:
    void restart();
    // Fresh scenes from the switch to `scene`: what a straight run holds
    // there, but for the scenes before it.
    void restartAt(std::size_t scene);
    std::int64_t firstFramePast(float seconds) const;
    // One pass of the main loop at `frame`'s tick, drawn in full or out of
    // sight; the next frame is the one after.
    void pass(std::int64_t frame, bool draw);

    Demo& demo;
    FrameClock frameClock;
    const SongRendering* song;
    std::unique_ptr<HeldNoteFlags> heldFlags;
    std::vector<std::int64_t> switchFrames; // the first frame of each scene
    std::int64_t nextFrame = 0;
    std::int64_t endFrame = 0;
    std::uint32_t tickNow = 0;
};
