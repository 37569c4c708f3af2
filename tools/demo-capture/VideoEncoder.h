// The MP4 made by ffmpeg from the PNG frames and the WAV, when ffmpeg is there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The ffmpeg found on PATH, if any.
std::optional<std::filesystem::path> findFfmpeg();

struct VideoJob {
    std::filesystem::path ffmpeg;
    std::filesystem::path framePattern; // printf pattern of the PNG files
    std::int64_t firstFrame = 0;
    std::int64_t frameCount = 0;
    int fps = 30;
    std::optional<std::filesystem::path> sound; // WAV; none: a silent video
    std::filesystem::path output;
};

// Runs ffmpeg (no shell) and waits for it. Empty on success, else why not.
std::string encodeVideo(const VideoJob& job);
