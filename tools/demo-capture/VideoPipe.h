// The MP4 made while the demo is captured: ffmpeg reads the raw frames on its
// standard input and the sound on a second pipe, and encodes them on its own
// threads while the next frames are drawn.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The ffmpeg found on PATH, if any.
std::optional<std::filesystem::path> findFfmpeg();

struct VideoSettings {
    std::filesystem::path ffmpeg;
    int width = 0;
    int height = 0;
    int fps = 30;
    int soundRate = 0; // 16-bit stereo samples per second; 0: a silent video
    std::filesystem::path output;
};

class VideoPipe {
public:
    // Starts ffmpeg (no shell); null with `error` filled when it cannot be started.
    static std::unique_ptr<VideoPipe> start(const VideoSettings& settings, std::string& error);
    // Waits for ffmpeg when finish was not called.
    virtual ~VideoPipe() = default;

    // One frame of B, G, R, A bytes, bottom row first. Waits while a few
    // frames are queued; false once ffmpeg has stopped reading.
    virtual bool addFrame(std::span<const std::uint8_t> bgra) = 0;
    // Stereo samples following the ones given before.
    virtual bool addSound(std::span<const std::int16_t> stereo) = 0;
    // Ends both streams and waits for ffmpeg. Empty on success, else why not.
    virtual std::string finish() = 0;
};
