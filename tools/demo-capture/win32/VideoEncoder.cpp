// The Windows build makes no video: the frames and the sound are kept and
// ffmpeg can be run on them by hand.
#include "tools/demo-capture/VideoEncoder.h"

std::optional<std::filesystem::path> findFfmpeg() {
    return std::nullopt;
}

std::string encodeVideo(const VideoJob&) {
    return "the Windows build makes no video";
}
