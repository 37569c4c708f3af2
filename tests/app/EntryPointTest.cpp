// The demo program as a user starts it: copied alone into a folder (with or
// without a song beside it), on the display the tests run on.
#include "tests/app/XWindows.h"
#include "tests/support/Environment.h"
#include "tools/lib/process/Spawn.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto kPatience = std::chrono::seconds(90);
const char* const kSong = "/usr/share/games/criticalmass/lg-criti.xm";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool waitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The caption the main loop writes on its 10th pass: the window is open and the loop runs.
const std::string kRunningCaption = ".brolvane [MOUSE X: 0]";

class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("brolvane-entry-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(BROLVANE_BINARY_DIR) / "bin" / "brolvane", folder / "brolvane");
    }
    void TearDown() override {
        stop();
        if (!HasFailure())
            fs::remove_all(folder);
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }

    // Starts the demo from another folder, so only its own folder can matter.
    void start(const std::vector<std::string>& settings,
               const std::vector<std::string>& removed = {}) {
        stop();
        Spawn spawn;
        spawn.open(2, (folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
            .open(1, "/dev/null", O_WRONLY)
            // The settings replace what the test's own environment says.
            .environment(mergedEnvironment(settings, removed));
        ASSERT_EQ(spawn.start({(folder / "brolvane").string()}, pid), 0);
    }

    // The exit code, or -1000 when the demo did not end in time.
    int exitCode() {
        waitUntil([&] { return ended(); });
        return code;
    }

    bool ended() {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            pid = 0;
            code = WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
        }
        return pid == 0;
    }

    std::string errors() const { return readText(folder / "stderr.txt"); }

    // Waits for the window with the main loop running on the test's display;
    // a demo that ends first, or shows its window elsewhere, fails at once.
    void waitForTheRunningWindow() {
        const bool settled =
            waitUntil([&] { return windowShown(pid, kRunningCaption) || ended(); });
        const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)";
        ASSERT_TRUE(settled) << "the demo's window did not appear on this test's display "
                             << display << " within " << kPatience.count() << " s\n"
                             << errors();
        ASSERT_GT(pid, 0) << "the demo ended with exit code " << code
                          << " before its window appeared on this test's display " << display
                          << "\n"
                          << errors();
    }

    // Once the main loop runs, holds Escape down until the demo has ended
    // (a key event that arrives while the window takes its focus may be lost).
    void escapeOnceRunning() {
        waitForTheRunningWindow();
        waitUntil([&] { return ended() || !pressEscapeIn(pid, kRunningCaption) || ended(); });
    }

    fs::path folder;
    pid_t pid = 0;
    int code = -1000;
};

TEST_F(EntryPointTest, WithoutASongItSaysSoOpensTheWindowAndEndsOnEscape) {
    start({"SDL_AUDIODRIVER=dummy"});
    escapeOnceRunning();
    EXPECT_EQ(exitCode(), 0) << errors();
    EXPECT_NE(errors().find("Error loading song"), std::string::npos) << errors();
}

TEST_F(EntryPointTest, WithASongBesideItTheMusicIsHeard) {
    fs::copy_file(kSong, folder / "hell_upon_us.xm");
    const fs::path recording = folder / "audio.raw";
    start({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string()});
    // Two seconds of sound, then Escape.
    EXPECT_TRUE(waitUntil([&] {
        std::error_code error;
        return fs::file_size(recording, error) > 2u * 44100 * 4;
    })) << errors();
    escapeOnceRunning();
    EXPECT_EQ(exitCode(), 0) << errors();
    EXPECT_EQ(errors().find("Error loading song"), std::string::npos) << errors();

    const std::string bytes = readText(recording);
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    double energy = 0.0;
    for (std::size_t i = 0; i < bytes.size() / 2; ++i)
        energy += std::abs(static_cast<double>(samples[i]));
    EXPECT_GT(energy / static_cast<double>(bytes.size() / 2), 100.0) << "the recording is silent";
}

TEST_F(EntryPointTest, ClosingTheWindowEndsItWithExitCodeZero) {
    start({"SDL_AUDIODRIVER=dummy"});
    waitForTheRunningWindow();
    // What a desktop's close button sends; the window may miss a request made
    // while it maps, so it is asked until the demo has ended.
    waitUntil([&] { return ended() || !requestClose(pid, kRunningCaption) || ended(); });
    EXPECT_EQ(exitCode(), 0) << errors();
}

TEST_F(EntryPointTest, WithoutSoundOutputOnlyTheMessageIsShownAndTheExitCodeIsOne) {
    start({"SDL_AUDIODRIVER=no-such-driver"});
    EXPECT_EQ(exitCode(), 1) << errors();
    EXPECT_NE(errors().find("Music initialization failed"), std::string::npos) << errors();
}

TEST_F(EntryPointTest, WithoutADisplayTheWindowErrorEndsItWithMinusOne) {
    const struct {
        const char* what;
        std::vector<std::string> settings;
        std::vector<std::string> removed;
    } rows[] = {
        {"the x11 driver asked for, no display", {"DISPLAY=", "SDL_VIDEODRIVER=x11"}, {}},
        // SDL would fall back to its offscreen driver: a demo no one sees.
        {"no display at all", {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> settings = row.settings;
        settings.push_back("SDL_AUDIODRIVER=dummy");
        start(settings, row.removed);
        EXPECT_EQ(exitCode(), 255) << errors();
        EXPECT_NE(errors().find("ERROR: Register window!"), std::string::npos) << errors();
    }
}

TEST_F(EntryPointTest, WithoutOpenGLTheWindowErrorEndsItWithMinusOne) {
    start({"SDL_AUDIODRIVER=dummy", "SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"});
    EXPECT_EQ(exitCode(), 255) << errors();
    EXPECT_NE(errors().find("ERROR: Creating OpenGL Window!"), std::string::npos) << errors();
}

} // namespace
