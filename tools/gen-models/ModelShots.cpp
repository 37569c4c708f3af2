// model-shots DATADIR SHEET.png [FRAMESDIR]: renders every shot of the three rooms with the
// generated models, prints how much of each frame the room's subject, its walls and the black
// background take, and writes a contact sheet of the middle frames (three rows: electric chair A-G,
// gas chamber A-E and the gear, lethal injection A-G) and, given FRAMESDIR, every sampled frame
// there
// ("chair-A-50.png", ...). Exit code 1 when a middle frame is not framed.
#include "tools/gen-models/ShotCheck.h"
#include "tools/lib/common/PngWriter.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

std::string frameFile(const ShotFrame& f) {
    const std::string room = f.room.substr(f.room.rfind(' ') + 1);
    return room + "-" + f.shot + "-" + std::to_string(std::lround(100 * f.progress)) + ".png";
}

bool writeFrames(const ShotCheck& check, const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const ShotFrame& f : check.frames) {
        std::string message;
        if (!writePng((folder / frameFile(f)).string(), kShotWidth, kShotHeight, 3, f.pixels,
                      &message)) {
            std::fprintf(stderr, "model-shots: %s\n", message.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: model-shots DATADIR SHEET.png [FRAMESDIR]\n");
        return 2;
    }
    try {
        const ShotCheck check = checkShots(argv[1]);
        bool allFramed = true;
        std::printf("%-17s shot progress  subject  walls  largest  black\n", "room");
        for (const ShotFrame& f : check.frames) {
            std::printf("%-17s %c%s  %5.2f    %5.1f%%  %5.1f%%  %5.1f%%  %4.1f%%  %s\n",
                        f.room.c_str(), f.shot, f.endless ? "*" : " ", f.progress,
                        100 * f.coverage.subject, 100 * f.coverage.room, 100 * f.coverage.largest,
                        100 * f.coverage.background, f.framed ? "ok" : "NOT FRAMED");
            if (f.progress == 0.5f && !f.framed)
                allFramed = false;
        }
        std::string error;
        if (!writePng(argv[2], check.sheetWidth, check.sheetHeight, 3, check.sheet, &error)) {
            std::fprintf(stderr, "model-shots: %s\n", error.c_str());
            return 1;
        }
        if (argc == 4 && !writeFrames(check, argv[3]))
            return 1;
        return allFramed ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "model-shots: %s\n", e.what());
        return 1;
    }
}
