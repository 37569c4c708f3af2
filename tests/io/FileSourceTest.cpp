// The file source in both modes, and the disk reader's message boxes.
#include "demo_engine/io/FileSource.h"
#include "system/MessageBox.h"
#include "tests/io/RarFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

using namespace rarfixture;
namespace fs = std::filesystem;

namespace {

struct Box {
    std::string text;
    std::string caption;
};

class FileSourceTest : public testing::Test {
protected:
    void SetUp() override {
        debugLogPath(); // archive requests log into the test's own folder
        setMessageBoxObserver([this](std::string_view text, std::string_view caption) {
            boxes.push_back({std::string(text), std::string(caption)});
        });
    }
    void TearDown() override { setMessageBoxObserver({}); }

    // Loads through `source`; a failed load must leave data as it was.
    bool load(const FileSource& source, const std::string& name) {
        data.reset();
        size = kUntouched;
        return source.loadFile(name.c_str(), data, size);
    }
    Bytes loaded() const { return Bytes(data.get(), data.get() + size); }

    static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    const FileSource disk{nullptr, nullptr, FileSource::kDiskMode};
    TempDir dir;
    std::vector<Box> boxes;
    FileBlock data;
    std::uint32_t size = 0;
};

TEST_F(FileSourceTest, DiskModeReadsWholeFiles) {
    using namespace std::string_view_literals;
    const Bytes withZero = toBytes("texture bytes\0with a zero"sv);
    ASSERT_EQ(withZero.size(), 25u) << "the zero and what follows it are part of the content";
    for (const Bytes& content : {withZero, Bytes{}}) {
        const fs::path path = dir.path() / "file.bin";
        writeFile(path, content);
        ASSERT_TRUE(load(disk, path.string()));
        EXPECT_NE(data, nullptr); // a zero-length block for an empty file, too
        EXPECT_EQ(loaded(), content);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileSourceTest, DiskModeFailuresShowTheirMessage) {
    const std::string missing = (dir.path() / std::string(300, 'm')).string();
    EXPECT_FALSE(load(disk, missing));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, kUntouched);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to open \"" + missing + "\"");
    EXPECT_EQ(boxes[0].caption, "Error");
}

// A file that gives fewer bytes than its length (here a kernel file that
// claims a page) fails the read and leaves no block behind.
TEST_F(FileSourceTest, ShortReadFails) {
    const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!fs::exists(path))
        GTEST_SKIP() << "no " << path;
    EXPECT_FALSE(load(disk, path));
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to read file \"" + path + "\"");
}

// Only regular files are read: a folder, a named pipe (not waited on) or a
// /proc file has no length that its content matches.
TEST_F(FileSourceTest, OnlyRegularFilesAreRead) {
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    std::vector<std::string> paths = {folder.string()};
#ifndef _WIN32
    const fs::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    paths.push_back(pipe.string());
    paths.push_back("/proc/self/status");
#endif
    for (const std::string& path : paths) {
        boxes.clear();
        EXPECT_FALSE(load(disk, path)) << path;
        EXPECT_EQ(data, nullptr) << path;
        ASSERT_EQ(boxes.size(), 1u) << path;
        EXPECT_EQ(boxes[0].text, "Unable to read file \"" + path + "\"");
        EXPECT_EQ(boxes[0].caption, "Error");
    }
}

// A length beyond what a block's 32-bit size can hold cannot be allocated.
TEST_F(FileSourceTest, FileTooLargeForABlock) {
    const fs::path path = dir.path() / "sparse.bin";
    writeFile(path, {});
    std::error_code error;
    fs::resize_file(path, (std::uintmax_t{1} << 32) + 16, error);
    if (error)
        GTEST_SKIP() << "no sparse file: " << error.message();
    EXPECT_FALSE(load(disk, path.string()));
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to allocate memory for file \"" + path.string() + "\"");
}

TEST_F(FileSourceTest, ArchiveModeUsesTheNameRule) {
    const fs::path archive = dir.path() / "data.rar";
    writeFile(archive, buildArchive({storedEntry("DATA/OBJECTS/GEAR.3DS", toBytes("3ds chunks"))}));
    const std::string archivePath = archive.string();
    const FileSource source(archivePath.c_str(), "");
    EXPECT_EQ(source.mode, FileSource::kArchiveMode);
    ASSERT_TRUE(load(source, "data\\objects\\gear.3ds"));
    EXPECT_EQ(loaded(), toBytes("3ds chunks"));

    EXPECT_FALSE(load(source, "data\\objects\\missing.3ds"));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    const FileSource noArchive("/nonexistent/data.rar", "");
    EXPECT_FALSE(load(noArchive, "data\\objects\\gear.3ds"));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileSourceTest, OtherModesFailSilently) {
    const fs::path path = dir.path() / "file.bin";
    writeFile(path, toBytes("x"));
    for (const std::int32_t mode : {0, 3, -1}) {
        const FileSource source(nullptr, nullptr, mode);
        EXPECT_FALSE(load(source, path.string()));
    }
    EXPECT_TRUE(boxes.empty());
}

} // namespace
