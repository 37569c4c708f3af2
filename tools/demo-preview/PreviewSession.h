// The preview: the demo's own Demo on its data in a window of its own, played
// from any moment through the engine's replay, with the song from the exact
// sample, a timeline, and the data reloaded while it runs.
#pragma once

#include "tools/demo-preview/Timeline.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class FolderWatch;

struct PreviewSettings {
    std::filesystem::path dataDir;
    std::optional<int> fps;                                      // none: the real clock
    std::int64_t atMs = 0;                                       // where it starts
    std::optional<std::pair<std::int64_t, std::int64_t>> loopMs; // set: loop on from the start
    int width = 800; // the picture, as demo-capture --size
    int height = 600;
    bool paused = false;
    bool hidden = false;   // the window is never shown (tests, benchmark)
    bool readBack = false; // every frame's pixels kept in memory (tests, --shot)
    bool silent = false;   // no sound device is opened (--shot)
};

// What the keys and the mouse do; the program's event handling and the tests
// call the same operations.
class PreviewSession {
public:
    explicit PreviewSession(PreviewSettings settings);
    ~PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // Loads the demo and draws its first frame; false with `error` filled when
    // the data is missing or the window cannot be opened.
    bool open(std::string& error);
    // Events and frames until Escape or the window closes. The exit code.
    int run();

    // The controls.
    void togglePause();
    bool paused() const { return !playing; }
    void seekMs(std::int64_t ms);
    void seekFrame(std::int64_t frame);
    void stepSeconds(int seconds);
    void stepFrames(int frames); // pauses
    void jumpToScene(std::size_t index);
    void nextScene(int direction);
    void home();
    void end();
    void setLoopStart();
    void setLoopEnd();
    void toggleLoop();
    void toggleTimeline() {
        timelineShown = !timelineShown;
        stale = true;
    }
    void toggleHelp() {
        helpShown = !helpShown;
        stale = true;
    }
    // Reloads the data and the song where they changed; keeps the playhead.
    void reload();
    // Clicks and drags on the timeline, in window pixels.
    void mouseDown(int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(int x, int y);
    void resizeWindow(int width, int height);

    // Advances a playing preview to the frame due now and shows it; a paused
    // one shows its frame again.
    void tick();
    // Plays on to `due`, as a playing preview does once that frame's time has
    // come: past the loop's end it wraps to the loop's start, at the demo's
    // end it stops on the last frame.
    void playTo(std::int64_t due);

    // The frame now shown: its number on the frame clock (ms without --fps),
    // its demo milliseconds, and its pixels (B, G, R, A, bottom row first, as
    // demo-capture reads them back).
    std::int64_t shownFrame() const { return shown; }
    // The scene of the frame shown, from 0.
    std::size_t shownScene() const { return sceneOfFrame(shown); }
    // Reloads so far, by R or by the watch.
    std::uint64_t reloadCount() const { return reloads; }
    std::uint32_t shownMs() const;
    std::span<const std::uint8_t> picture() const { return pixels; }
    std::int64_t frameCount() const;
    std::optional<std::pair<std::int64_t, std::int64_t>> loopFrames() const;
    bool loopOn() const { return loopActive; }
    const TimelineView& timeline() const { return view; }
    // The messages of the last load, shown on the strip.
    const std::vector<std::string>& messages() const { return strip; }
    // The frames drawn per second, over the last second.
    double drawRate() const { return rate; }

private:
    struct Loaded;

    bool takeSnapshot(const std::filesystem::path& folder, std::string& error);
    // The replay and the song's rendering of what is loaded, and its timeline.
    void startReplay();
    // The loading steps again on the files in `folder`; false when they said anything.
    bool reloadFrom(const std::filesystem::path& folder);
    // Reloads once data.rar or the song has changed and the writing has settled.
    void watchData();
    void buildTimeline();
    void show(std::int64_t frame);
    void drawPicture(std::int64_t frame);
    void keepPicture();
    void drawKeptPicture(const Box& box) const;
    void present();
    void startSound();
    void stopSound();
    void restartPlayClock();
    std::int64_t frameOfMs(std::int64_t ms) const;
    std::int64_t sceneStartFrame(std::size_t index) const;
    std::size_t sceneOfFrame(std::int64_t frame) const;
    std::string readout() const;
    Box pictureBox() const;
    void handleKey(std::uint32_t key);

    PreviewSettings settings;
    std::unique_ptr<Loaded> loaded;
    // Copies of the data the demo reads: two folders, `good` the last load
    // that said nothing.
    std::filesystem::path snapshots, good;
    std::unique_ptr<FolderWatch> watch;
    std::optional<std::chrono::steady_clock::time_point> changeSeen;
    TimelineView view;
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> strip;
    std::int64_t shown = 0;
    bool playing = false;
    bool scrubbing = false;
    bool resumeAfterScrub = false;
    bool timelineShown = true;
    bool helpShown = false;
    bool loopActive = false;
    bool freshPicture = false; // the back buffer holds the demo's frame just drawn
    bool pictureKept = false;  // the frame shown is in the picture texture
    bool stale = false;        // what is on the screen is not what present() draws
    std::uint64_t reloads = 0;
    std::optional<std::int64_t> loopStart, loopEnd; // frames
    int windowWidth = 0, windowHeight = 0;
    // The playing clock: frame `playFrom` was due at `playStarted`.
    std::chrono::steady_clock::time_point playStarted;
    std::int64_t playFrom = 0;
    // Frames drawn per second.
    std::chrono::steady_clock::time_point rateStarted;
    int rateFrames = 0;
    double rate = 0.0;
};

extern const char* const kPreviewKeys;
