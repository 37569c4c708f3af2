// The command line of demo-capture and the frames it asks for.
#pragma once

#include "capture/FrameCapture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CaptureOptions {
    CaptureSettings capture;
    std::filesystem::path outDir = "capture";
    // Demo time in ms: the range [from, to), or single frames at the given times.
    std::int64_t fromMs = 0;
    std::optional<std::int64_t> toMs; // none: to the demo's end
    std::vector<std::int64_t> atMs;   // non-empty: single frames, no sound or video
    bool video = true;
    bool png = false; // PNG frames beside the video
    // A loading step that showed a message (missing or damaged data) still ends with 0.
    bool allowMissing = false;
    bool help = false;
    bool version = false;
};

// Which frames of the frame clock are written.
struct FrameSelection {
    std::int64_t first = 0;
    std::optional<std::int64_t> last; // none: to the demo's end
    std::vector<std::int64_t> single; // sorted, unique; used instead of first/last when set

    bool wanted(std::int64_t frame) const;
    // The frame after which nothing more is wanted, if there is one.
    std::optional<std::int64_t> lastWanted() const;
};

extern const char* const kCaptureUsage;

// Nullopt with `error` filled on a bad command line. The data folder is left
// empty unless --data names one.
std::optional<CaptureOptions> parseCaptureOptions(const std::vector<std::string>& args,
                                                  std::string& error);

// The words a command line may hold: a flag runs its action, an option with a
// value hands the next word to its setter, which refuses a bad one.
struct CommandLineWords {
    std::map<std::string, std::function<void()>> flags;
    std::map<std::string, std::function<bool(const std::string&)>> withValue;
};

// False with `error` filled on an unknown word, a missing value or a refused one.
bool readCommandLine(const std::vector<std::string>& args, const CommandLineWords& words,
                     std::string& error);

// "12.5" -> 12500; nullopt for anything but a non-negative number of seconds.
std::optional<std::int64_t> parseSeconds(const std::string& text);

// A whole number in [low, high]; nullopt for anything else.
std::optional<int> parseInt(const std::string& text, int low, int high);
// "640x480" -> 640, 480 (each 1 to 8192); false for anything else.
bool parseSize(const std::string& text, int& width, int& height);

FrameSelection selectFrames(const CaptureOptions& options);
