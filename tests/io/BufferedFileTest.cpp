// The archive reader's buffered file against the plain bytes of the file: reads
// across and beyond the buffer, seeks inside and outside it, and the edges.
#include "demo_engine/io/BufferedFile.h"
#include "tests/io/RarFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using namespace rarfixture;

// Three buffers and a bit, so that reads cross buffer boundaries and the end.
constexpr std::size_t kFileSize = 3 * 4096 + 123;

Bytes fileBytes() {
    Bytes bytes(kFileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 % 251);
    return bytes;
}

class BufferedFileTest : public testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.path() / "data.bin", content);
        ASSERT_TRUE(file.open((dir.path() / "data.bin").string().c_str()));
    }

    // Reads `count` bytes and checks them, and the position after them, against the file.
    void expectRead(std::size_t count) {
        const std::int64_t from = file.tell();
        Bytes got(count);
        const std::size_t read = file.read(got.data(), count);
        const std::size_t expected =
            from >= static_cast<std::int64_t>(kFileSize)
                ? 0
                : std::min(count, kFileSize - static_cast<std::size_t>(from));
        ASSERT_EQ(read, expected) << "reading " << count << " from " << from;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(read),
                               content.begin() + from))
            << "reading " << count << " from " << from;
        EXPECT_EQ(file.tell(), from + static_cast<std::int64_t>(read));
    }

    TempDir dir;
    Bytes content = fileBytes();
    BufferedFile file;
};

TEST_F(BufferedFileTest, SizeLeavesThePositionAtTheStart) {
    EXPECT_EQ(file.size(), static_cast<std::int64_t>(kFileSize));
    EXPECT_EQ(file.tell(), 0);
    expectRead(20);
}

TEST_F(BufferedFileTest, ReadsAndSeeksGiveTheFilesBytes) {
    struct Step {
        std::int64_t seekTo; // -1: no seek before the read
        std::size_t count;
    };
    const Step steps[] = {
        {-1, 7},       // from the start
        {-1, 4089},    // to the buffer's end exactly
        {-1, 1},       // the first byte of the next buffer
        {2, 30},       // back, outside the buffer now held
        {-1, 5000},    // longer than a buffer, straight from the file
        {5005, 10},    // inside the buffer the long read left behind it
        {4090, 12},    // across a buffer boundary
        {4095, 0},     // nothing
        {12000, 1000}, // up to the end and past it
        {kFileSize, 5}, {kFileSize + 100, 5}, {0, kFileSize + 10}, // the whole file in one read
    };
    for (const Step& step : steps) {
        if (step.seekTo >= 0) {
            ASSERT_TRUE(file.seek(step.seekTo));
        }
        expectRead(step.count);
    }
}

TEST_F(BufferedFileTest, NegativeSeekFailsAndKeepsThePosition) {
    expectRead(100);
    EXPECT_FALSE(file.seek(-1));
    EXPECT_EQ(file.tell(), 100);
    expectRead(10);
}

// A long mix of seeks and reads of every size, as a walk over headers and packed data makes.
TEST_F(BufferedFileTest, RandomWalkMatchesTheFile) {
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        if (random() % 3 == 0) {
            ASSERT_TRUE(file.seek(random() % (kFileSize + 50)));
        }
        const std::size_t count = random() % 4 == 0 ? random() % 9000 : random() % 300;
        expectRead(count);
        if (HasFailure())
            return;
    }
}

TEST(BufferedFile, MissingFileDoesNotOpen) {
    BufferedFile file;
    EXPECT_FALSE(file.open("no/such/file.rar"));
    EXPECT_FALSE(file.isOpen());
}

} // namespace
