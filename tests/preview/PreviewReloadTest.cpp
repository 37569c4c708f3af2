// The preview reloads changed data while it runs: a changed texture changes
// exactly the scenes that draw it, a damaged archive leaves the frames as
// they were and says why, another song brings its own cue ticks. All on
// copies of the build's own data, changed with the project's archive tool.
#include "content/DemoTimeline.h"
#include "tests/capture/CaptureRun.h"
#include "tests/support/RealFiles.h"
#include "tools/demo-preview/PreviewSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;

fs::path built(const char* name) {
    return fs::path(BROLVANE_BINARY_DIR) / "bin" / name;
}

PreviewSettings pausedOn(const fs::path& data) {
    PreviewSettings settings;
    settings.dataDir = data;
    settings.fps = kFps;
    settings.width = 200;
    settings.height = 150;
    settings.paused = true;
    settings.hidden = true;
    settings.readBack = true;
    return settings;
}

// A moment early in every scene.
std::vector<std::int64_t> sceneMoments() {
    // 0.4 s is ten frames, which keeps clear of the rounding at a scene's start. A start of 10.01
    // s gives 10.41 * 25 = 260.25, cut to frame 260. The index is the scene's number counted from
    // 0.
    std::vector<std::int64_t> frames;
    for (const TimelineScene& scene : kDemoTimeline)
        frames.push_back(static_cast<std::int64_t>((scene.start + 0.4) * kFps));
    return frames;
}

// Copies each picture, because the next seek draws another. It leaves the playhead on the last
// frame of the list, so a test that cares where it stands must seek again.
std::vector<std::vector<std::uint8_t>> picturesAt(PreviewSession& session,
                                                  const std::vector<std::int64_t>& frames) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (std::int64_t frame : frames) {
        session.seekFrame(frame);
        pictures.emplace_back(session.picture().begin(), session.picture().end());
    }
    return pictures;
}

// Replaces a file the way a build does: written beside it, then moved over it.
void replaceFile(const fs::path& target, const std::string& bytes) {
    const fs::path written = target.string() + ".new";
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the rename.
    std::ofstream(written, std::ios::binary) << bytes;
    // Both names lie in the same folder, so the rename swaps the file in one step, and a session
    // that looks meanwhile finds the old file or the new one, not half of it.
    fs::rename(written, target);
}

// The build's archive with gas.tga (the gas chamber's multiply image) replaced
// by electrocution.tga.
std::string archiveWithGasRetitled(const fs::path& work) {
    const fs::path files = work / "files";
    const CommandResult extracted = runCommand(
        {built("rartool").string(), "extract", built("data.rar").string(), files.string()});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    const fs::path textures = files / "data" / "textures";
    // The extraction has already made gas.tga, so without overwrite_existing the copy would throw.
    // Only the content changes; the entry keeps its name.
    fs::copy_file(textures / "electrocution.tga", textures / "gas.tga",
                  fs::copy_options::overwrite_existing);
    const fs::path archive = work / "changed.rar";
    const CommandResult packed =
        runCommand({built("rartool").string(), "create", archive.string(), files.string()});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    return readFile(archive);
}

// The session reads from data, while unpacking and packing go on in work, so the session's folder
// changes only when a test replaces or removes a file there. The build's own files are only read.
class PreviewReload : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(built("data.rar"), data.path() / "data.rar");
        fs::copy_file(built("hell_upon_us.xm"), data.path() / "hell_upon_us.xm");
    }
    ScratchFolder data{"preview-reload-data"};
    ScratchFolder work{"preview-reload-work"};
};

} // namespace

// The check works both ways: the scene that draws the image must change and the others must not,
// so a reload that did nothing fails as well as one that disturbed other scenes.
TEST_F(PreviewReload, AChangedTextureChangesExactlyTheScenesThatDrawIt) {
    PreviewSession session(pausedOn(data.path()));
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const std::vector<std::int64_t> moments = sceneMoments();
    const auto before = picturesAt(session, moments);

    replaceFile(data.path() / "data.rar", archiveWithGasRetitled(work.path()));
    // picturesAt left the playhead in the last scene; this seek gives the reload a known place to
    // keep.
    session.seekFrame(moments[3]);
    session.reload();
    EXPECT_EQ(session.shownFrame(), moments[3]) << "the playhead moved";
    EXPECT_TRUE(session.messages().empty()) << session.messages().front();
    const auto after = picturesAt(session, moments);
    for (std::size_t scene = 0; scene < moments.size(); ++scene) {
        // The second set's chamber multiplies by the cue pictures instead.
        const bool drawsGas = scene == static_cast<std::size_t>(TimelineEntry::Chamber);
        EXPECT_EQ(before[scene] != after[scene], drawsGas) << "scene " << scene + 1;
    }
}

TEST_F(PreviewReload, TheWatchReloadsWhenTheArchiveIsReplaced) {
    PreviewSession session(pausedOn(data.path()));
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    // This is the scene the new archive changes. Another one would look the same after the reload,
    // and the loop below would run to its deadline.
    const std::int64_t chamber = sceneMoments()[3];
    session.seekFrame(chamber);
    const std::vector<std::uint8_t> before(session.picture().begin(), session.picture().end());
    replaceFile(data.path() / "data.rar", archiveWithGasRetitled(work.path()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // reload() is not called here: tick() has to notice the new file itself. The loop ends at the
    // first changed picture, and the deadline turns a watch that stays silent into a failure
    // instead of a hang.
    while (std::equal(before.begin(), before.end(), session.picture().begin()) &&
           std::chrono::steady_clock::now() < until)
        session.tick();
    EXPECT_FALSE(std::equal(before.begin(), before.end(), session.picture().begin()))
        << "no reload within 10 s of the new archive";
    EXPECT_EQ(session.shownFrame(), chamber);
}

TEST_F(PreviewReload, ATruncatedArchiveKeepsTheFramesAndSaysSo) {
    PreviewSession session(pausedOn(data.path()));
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const std::vector<std::int64_t> moments = sceneMoments();
    const auto before = picturesAt(session, moments);

    const std::string whole = readFile(data.path() / "data.rar");
    replaceFile(data.path() / "data.rar", whole.substr(0, whole.size() / 2));
    // Asked for directly, without waiting for the watch. Two failures follow one another, half an
    // archive and then none at all, and after each one every scene is drawn again, since seeking
    // must still work from the data kept.
    session.reload();
    ASSERT_FALSE(session.messages().empty()) << "a damaged archive said nothing";
    EXPECT_EQ(session.messages().back(), "the preview goes on with the data it had");
    EXPECT_EQ(picturesAt(session, moments), before);
    fs::remove(data.path() / "data.rar");
    session.reload();
    EXPECT_NE(session.messages().front().find("data.rar"), std::string::npos)
        << session.messages().front();
    EXPECT_EQ(picturesAt(session, moments), before);
}

TEST_F(PreviewReload, AnotherSongMovesTheCueTicks) {
    const auto songs =
        realfiles::find({"/usr/share/games/ceferino", "/usr/share/games/criticalmass"}, ".xm");
    if (songs.empty())
        GTEST_SKIP() << "no XM song of another production installed";
    PreviewSession session(pausedOn(data.path()));
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    auto ticksOf = [](const PreviewSession& s) {
        std::vector<std::pair<int, double>> ticks;
        for (const CueTick& tick : s.timeline().ticks)
            ticks.emplace_back(tick.lane, tick.seconds);
        return ticks;
    };
    const auto ours = ticksOf(session);
    // An empty list here would let any tick of the new song pass as a change.
    ASSERT_FALSE(ours.empty());
    // The other song takes the demo's own file name, the one the session loads.
    replaceFile(data.path() / "hell_upon_us.xm", readFile(songs.front()));
    session.reload();
    EXPECT_TRUE(session.messages().empty()) << session.messages().front();
    EXPECT_NE(ticksOf(session), ours) << songs.front();
}
