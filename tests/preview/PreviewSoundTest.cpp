// What the preview hands the sound device after a seek: SDL's disk audio
// driver records it, and it must be the offline mix of the song from that
// moment, as demo-cues renders it.
#include "tests/capture/CaptureRun.h"
#include "tools/demo-preview/PreviewSession.h"
#include "tools/lib/songcues/CueListing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
constexpr int kRate = 44100;

std::vector<std::int16_t> readSamples(const fs::path& path) {
    const std::string bytes = readFile(path);
    std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
    return samples;
}

// Where `wanted` starts in `recorded`, in samples; -1 when nowhere.
long find(const std::vector<std::int16_t>& recorded, std::span<const std::int16_t> wanted) {
    if (wanted.size() > recorded.size())
        return -1;
    const auto at = std::search(recorded.begin(), recorded.end(), wanted.begin(), wanted.end());
    return at == recorded.end() ? -1 : static_cast<long>(at - recorded.begin());
}

} // namespace

TEST(PreviewSound, AfterASeekTo85SecondsTheDeviceGetsTheOfflineMixFromThere) {
    const ScratchFolder folder("preview-sound");
    const fs::path recording = folder.path() / "played.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
    {
        PreviewSettings settings;
        settings.dataDir = fs::path(BROLVANE_BINARY_DIR) / "bin";
        settings.fps = kFps;
        settings.width = 160;
        settings.height = 120;
        settings.paused = true;
        settings.hidden = true;
        PreviewSession session(settings);
        std::string error;
        ASSERT_TRUE(session.open(error)) << error;
        session.seekMs(20000);
        session.togglePause(); // some sound from elsewhere first
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session.seekMs(85000);
        ASSERT_EQ(session.shownFrame(), 85 * kFps);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < until)
            session.tick();
        session.togglePause();
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::string error;
    const auto pass = renderSongPass(
        (fs::path(BROLVANE_BINARY_DIR) / "bin" / "hell_upon_us.xm").string(), true, error);
    ASSERT_TRUE(pass.has_value()) << error;
    const std::span<const std::int16_t> mix(pass->stereo);
    const std::vector<std::int16_t> played = readSamples(recording);
    // Half a second of the mix from 85 s on, at once, from its first sample.
    const std::size_t from = std::size_t{85} * kRate * 2;
    const long at = find(played, mix.subspan(from, kRate));
    ASSERT_GE(at, 0) << "the mix from 85 s is not in the " << played.size() / 2 << " frames played";
    // And not the mix from a little earlier, which would have matched too.
    EXPECT_FALSE(at >= 2 && played[static_cast<std::size_t>(at) - 2] == mix[from - 2] &&
                 played[static_cast<std::size_t>(at) - 1] == mix[from - 1] &&
                 (mix[from - 2] != 0 || mix[from - 1] != 0))
        << "the sound started before 85 s";
}
