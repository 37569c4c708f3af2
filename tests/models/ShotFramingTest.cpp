// Every shot of the three rooms, rendered through the demo's scenes with the generated models,
// shows its subject: the middle of every shot, and every sampled turn of the shots that turn
// until a cue cuts away.
#include "tools/gen-models/Models.h"
#include "tools/gen-models/ShotCheck.h"
#include "tools/gen-models/ThreeDsWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::filesystem::path writeModels() {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("framing-" + std::to_string(getpid()));
    for (const ModelFile& model : demoModels()) {
        const std::filesystem::path path = root / model.path;
        std::filesystem::create_directories(path.parent_path());
        const std::vector<std::uint8_t> bytes = writeThreeDs(model);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return root;
}

TEST(ShotFramingTest, EveryShotShowsItsSubject) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no display for an OpenGL context";
    // The coverage pass needs no textures: the models alone are checked.
    const std::filesystem::path models = writeModels();
    const ShotCheck check = checkShots(models);
    std::filesystem::remove_all(models);
    ASSERT_EQ(check.frames.size(), 19 * std::size(kSampledProgress));
    for (const ShotFrame& frame : check.frames) {
        if (frame.progress != 0.5f && !frame.endless)
            continue;
        const FrameCoverage& c = frame.coverage;
        EXPECT_TRUE(frame.framed) << frame.room << " shot " << frame.shot << " at "
                                  << frame.progress << ": subject " << c.subject << ", walls "
                                  << c.room << ", largest mesh " << c.largest << ", black "
                                  << c.background;
    }
}

} // namespace
