// The main loop's frame steps on a computer that has been up for long: the
// program's clock over a system tick count (GetTickCount on Windows) that
// was far from 0 when the program started.
#include "app/GLApplication.h"
#include "system/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr std::uint32_t kDayMs = 24 * 60 * 60 * 1000;
constexpr int kFrames = 600;
// 60 frames a second.
constexpr std::uint32_t kFrameMs[] = {17, 16, 17};

class SteppedApplication : public GLApplication {
public:
    void frame(float frameStep) override { steps.push_back(frameStep); }
    std::vector<float> steps;
};

// The loop's clock and messages go back to the program's own at the end.
struct ScriptedSources {
    ~ScriptedSources() {
        setEventSource({});
        setTickSource({});
    }
};

struct Uptime {
    const char* name;
    std::uint32_t systemTicksAtStart;
};

TEST(UptimeTest, FrameStepsStayExactAfterDaysOfUptime) {
    const Uptime uptimes[] = {
        {"30 days", 30 * kDayMs},
        {"49.7 days (the system's count wraps)", 0xFFFFFFFFu - 2000},
    };
    for (const Uptime& uptime : uptimes) {
        SCOPED_TRACE(uptime.name);
        const ScriptedSources restored;
        std::uint32_t systemTicks = uptime.systemTicksAtStart;
        const ProgramClock clock([&] { return systemTicks; });
        int reading = 0;
        // The loop's start reads the clock once; every idle pass after it is a frame later.
        setTickSource([&] {
            if (reading > 0)
                systemTicks += kFrameMs[reading % 3];
            ++reading;
            return clock();
        });
        SteppedApplication app;
        DisplaySettings settings;
        settings.title = ".brolvane";
        settings.fullscreen = 0;
        settings.hidden = true;
        app.setSettings(&settings);
        ASSERT_TRUE(app.openWindow());
        setEventSource([&](WindowMessage& message) {
            if (app.steps.size() < kFrames || app.getState()->keys[kVirtualKeyEscape])
                return false;
            message = WindowMessage{MessageKind::KeyDown, kVirtualKeyEscape, 0};
            return true;
        });
        EXPECT_EQ(app.run(), 0);

        ASSERT_EQ(app.steps.size(), std::size_t{kFrames});
        const auto [least, most] = std::minmax_element(app.steps.begin(), app.steps.end());
        std::printf(
            "uptime %s: %d frames 16 or 17 ms apart, frame steps %.4f to %.4f, %d of them 0\n",
            uptime.name, kFrames, *least, *most,
            static_cast<int>(std::count(app.steps.begin(), app.steps.end(), 0.0f)));
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_FLOAT_EQ(app.steps[frame], kFrameMs[(frame + 1) % 3] / 75.0f) << frame;
    }
}

} // namespace
