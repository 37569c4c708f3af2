// The Windows build makes no video: the frames and the sound are kept and
// ffmpeg can be run on them by hand.
#include "tools/demo-capture/VideoPipe.h"

std::optional<std::filesystem::path> findFfmpeg() {
    return std::nullopt;
}

std::unique_ptr<VideoPipe> VideoPipe::start(const VideoSettings&, std::string& error) {
    error = "the Windows build makes no video";
    return nullptr;
}
