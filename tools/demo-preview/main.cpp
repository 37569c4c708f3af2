// demo-preview [--data DIR] [--fps N] [--at S] [--loop A-B] [--size WxH] [--paused]
//              [--shot OUT.png]
//
// The demo in a window with a timeline, to pause, seek, loop and reload it
// while making it; frame-exact with --fps, with the song from the exact sample.
#include "BrolvaneVersion.h"
#include "system/ExecutableFolder.h"
#include "tools/demo-preview/PreviewOptions.h"
#include "tools/demo-preview/PreviewSession.h"
#include "tools/lib/common/PngWriter.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The picture shown, turned upright into R, G, B.
int writeShot(const PreviewSession& session, const PreviewSettings& settings,
              const std::string& path) {
    const auto bgra = session.picture();
    const auto width = static_cast<std::size_t>(settings.width);
    const auto height = static_cast<std::size_t>(settings.height);
    std::vector<std::uint8_t> rgb(width * height * 3);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* from = &bgra[((height - 1 - y) * width + x) * 4];
            std::uint8_t* to = &rgb[(y * width + x) * 3];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    std::string error;
    if (!writePng(path, settings.width, settings.height, 3, rgb, &error)) {
        std::fprintf(stderr, "demo-preview: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options =
        parsePreviewOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "demo-preview: %s\n%s%s", error.c_str(), kPreviewUsage, kPreviewKeys);
        return 2;
    }
    if (options->help) {
        std::printf("%s%s", kPreviewUsage, kPreviewKeys);
        return 0;
    }
    if (options->version) {
        printVersion("demo-preview");
        return 0;
    }
    PreviewSettings settings = options->session;
    if (!options->shot.empty()) {
        settings.paused = true;
        settings.hidden = true;
        settings.readBack = true;
        settings.silent = true;
    }
    std::error_code code;
    if (settings.dataDir.empty()) {
        enterExecutableDirectory();
        settings.dataDir = fs::current_path(code);
    } else {
        settings.dataDir = fs::absolute(settings.dataDir, code);
    }
    PreviewSession session(settings);
    if (!session.open(error)) {
        std::fprintf(stderr, "demo-preview: %s\n", error.c_str());
        return 1;
    }
    if (!options->shot.empty())
        return writeShot(session, settings, options->shot);
    return session.run();
}
