// The meshinfo command on files written here.
#include "ChunkFixture.h"
#include "TgaFixture.h"
#include "tests/support/ShellCommand.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace chunks;

// Runs the built meshinfo program through the shell, as a user would, and checks its exit status,
// its printed text and the PNG it writes. The fixture gives each test a temporary folder, write()
// puts an input there and returns its path, and this helper passes that path on. Only the program
// path is quoted, so the arguments must already be fit for the shell. Error output is dropped
// here; the test of the option message builds its own command to keep it.
ShellResult meshinfo(const std::string& arguments) {
    return runShell(shellQuoted(BROLVANE_BINARY_DIR "/bin/meshinfo") + " " + arguments +
                    " 2>/dev/null");
}

class MeshinfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; tests within one
        // process reuse the name in turn, as TearDown removes the folder.
        folder =
            fs::temp_directory_path() /
            ("gfx-meshinfo-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const Bytes& bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the command opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path folder;
};

TEST_F(MeshinfoTest, PrintsEachObjectWithCountsAndBounds) {
    const Bytes model = file(
        {object("floor", {triangleMesh({vertexList({{-1, 0, -2}, {3, 0, -2}, {3, 0.5f, 4}}),
                                        faceList({{0, 1, 2}}), texCoordList({{0, 0}, {1, 0}})})}),
         object("lamp", {})});
    const ShellResult run = meshinfo(write("room.3ds", model));
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("2 objects, 0 materials"), std::string::npos) << run.output;
    // The bounds are the smallest and largest value per axis: y runs over 0, 0 and 0.5, giving 0
    // .. 0.5.
    EXPECT_NE(run.output.find("object 0: 3 vertices, 1 faces, 2 texture coordinates, "
                              "bounds (-1, 0, -2) .. (3, 0.5, 4)"),
              std::string::npos)
        << run.output;
    // The newline straight after the counts shows that an object without vertices prints no
    // bounds.
    EXPECT_NE(run.output.find("object 1: 0 vertices, 0 faces, 0 texture coordinates\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(meshinfo(write("bad.3ds", chunk(0x3D3D, {}))).status, 1);
}

TEST_F(MeshinfoTest, ConvertsATgaToAnUprightPng) {
    // Bottom row first: red at the bottom, blue on top.
    const Bytes image =
        TgaFixture::header(10, 2, 2, 24).add({0x81, 0, 0, 255, 0x81, 255, 0, 0}).bytes;
    const std::string png = (folder / "out.png").string();
    ASSERT_EQ(meshinfo(write("in.tga", image) + " " + png).status, 0);
    int width = 0, height = 0, channels = 0;
    // The last argument forces three channels, so a row is 2 * 3 = 6 bytes and index 9 is the red
    // of the second row's second pixel.
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255) << "top row first: blue";
    EXPECT_EQ(pixels[9], 255) << "bottom row: red";
    stbi_image_free(pixels);

    // A failed conversion must exit with 1, as an unreadable model does; 2 is kept for wrong
    // usage.
    EXPECT_EQ(meshinfo(write("bad.tga", TgaFixture::header(3, 1, 1, 8).add({1}).bytes) + " " + png)
                  .status,
              1);
}

TEST_F(MeshinfoTest, NamesAnUnknownOptionAndExitsWithTwo) {
    for (const std::string arguments : {"--bogus", "--bogus out.png"}) {
        const ShellResult run =
            runShell(shellQuoted(BROLVANE_BINARY_DIR "/bin/meshinfo") + " " + arguments + " 2>&1");
        EXPECT_EQ(run.status, 2) << arguments;
        // Searching backwards from position 0 can only match at the start, so the message must be
        // the first thing printed.
        EXPECT_EQ(run.output.rfind("meshinfo: unknown option \"--bogus\"\nusage:", 0), 0u)
            << run.output;
    }
}

} // namespace
