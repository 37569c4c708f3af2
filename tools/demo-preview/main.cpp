// demo-preview [--data DIR] [--fps N] [--at S] [--loop A-B] [--size WxH] [--paused]
//
// The demo in a window with a timeline, to pause, seek, loop and reload it
// while making it; frame-exact with --fps, with the song from the exact sample.
#include "BrolvaneVersion.h"
#include "system/ExecutableFolder.h"
#include "tools/demo-preview/PreviewOptions.h"
#include "tools/demo-preview/PreviewSession.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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
    return session.run();
}
