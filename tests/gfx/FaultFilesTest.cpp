// One test per image or model file that once broke a reader, named after
// what it broke, with the outcome it must have.
#include "tests/support/FaultFiles.h"
#include "gfx/ImageLoader.h"
#include "gfx/Model.h"
#include "tests/support/MessageBoxTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TgaFault = MessageBoxTest;
using ModelFault = MessageBoxTest;

// 4097 x 4097 pixels in runs that each repeat one pixel 128 times: a few
// hundred kilobytes that would ask for 16 MB. The header is refused first.
TEST_F(TgaFault, SidesOver4096RunLengthBomb) {
    const std::vector<std::uint8_t> file =
        faultfiles::read("tga", "sides-over-4096-run-length-bomb.tga");
    ASSERT_FALSE(file.empty());
    ImageLoader loader;
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint8_t> pixels;
    EXPECT_FALSE(loader.load("bomb.tga", file.data(), file.size(), width, height, bits, pixels));
    EXPECT_STREQ(loader.errorMessage(), "Invalid tga");
    EXPECT_EQ(shown, std::vector<std::string>{"TEST|ErrorMsg: Invalid tga"});
    EXPECT_EQ(width, 4097);
    EXPECT_EQ(height, 4097);
    EXPECT_TRUE(pixels.empty());
}

// The main chunk claims 170 bytes and the file ends 3 bytes into the second
// object's 6-byte header: the first object reads whole, the second is none,
// and the reader warns once of the early end.
TEST_F(ModelFault, SecondObjectHeaderCutInsideItsLength) {
    const std::vector<std::uint8_t> file =
        faultfiles::read("3ds", "second-object-header-cut-inside-its-length.3ds");
    ASSERT_FALSE(file.empty());
    Model model;
    EXPECT_TRUE(model.load(file.data(), file.size()));
    const std::vector<std::unique_ptr<Mesh>> objects = model.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->vertexCount(), 3u);
    EXPECT_EQ(objects[0]->faceCount(), 1u);
    EXPECT_EQ(shown, std::vector<std::string>{"Error|WARNING eof"});
}

TEST(GfxFaultFiles, EachHasATestOfItsOwn) {
    EXPECT_EQ(faultfiles::names("tga"),
              std::vector<std::string>{"sides-over-4096-run-length-bomb.tga"});
    EXPECT_EQ(faultfiles::names("3ds"),
              std::vector<std::string>{"second-object-header-cut-inside-its-length.3ds"});
}

} // namespace
