// capture_bench [--fps N] [--size WxH]
//
// The whole demo through the capture's frame clock, without writing anything:
// per scene the median and the worst time of one frame (update, render and
// the driver finishing the picture), against the budget of a 60 Hz display,
// and the time from start to the first frame with all loading steps. A scene's
// first frame also starts it (all textures uploaded again), so it stands apart.
#include "content/DemoTimeline.h"
#include "tools/demo-capture/CaptureOptions.h"
#include "tools/demo-capture/FrameCapture.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Stopwatch = std::chrono::steady_clock;

constexpr double kBudget = 1.0 / 60.0;

class TimingSink : public CaptureSink {
public:
    void started(const CaptureStart& start) override {
        startUp = start.startUp;
        loading = startUp.total();
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        rendererName = renderer ? renderer : "?";
    }
    bool wantsPixels(std::int64_t) const override { return false; }
    bool frame(const CapturedFrame& frame) override {
        if (frames.empty())
            firstFrame = std::chrono::duration<double>(Stopwatch::now() - begun).count();
        frames[frame.scene].push_back(frame.renderSeconds);
        return true;
    }
    void sound(std::int64_t, std::span<const std::int16_t>) override {}

    Stopwatch::time_point begun = Stopwatch::now();
    StartUpTimes startUp;
    double loading = 0;
    double firstFrame = 0;
    std::string rendererName;
    std::map<std::uint32_t, std::vector<double>> frames;
};

double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

void report(const TimingSink& sink, const CaptureSettings& settings) {
    std::printf("renderer: %s, %d x %d, frame clock %d frames/s\n", sink.rendererName.c_str(),
                settings.width, settings.height, settings.clock.fps);
    std::printf("start to first frame: %.3f s (window and loading steps %.3f s)\n\n",
                sink.firstFrame, sink.loading);
    std::printf("%5s  %-9s  %-9s %6s %9s %9s %9s %9s %9s %8s\n", "scene", "name", "kind", "frames",
                "median ms", "p99 ms", "worst ms", "start ms", "med. fps", "/budget");
    for (const auto& [scene, times] : sink.frames) {
        // The first frame of a scene holds its start; the intro starts before the clock runs.
        const std::vector<double> running(times.begin() + (times.size() > 1 ? 1 : 0), times.end());
        const double middle = quantile(running, 0.5);
        const bool known = scene < kDemoTimeline.size();
        std::printf("%5u  %-9s  %-9s %6zu %9.2f %9.2f %9.2f %9.2f %9.0f %8.2f\n", scene,
                    known ? kDemoTimeline[scene].name : "?",
                    known ? sceneKindName(kDemoTimeline[scene].kind) : "?", times.size(),
                    middle * 1e3, quantile(running, 0.99) * 1e3,
                    *std::max_element(running.begin(), running.end()) * 1e3, times.front() * 1e3,
                    1.0 / middle, middle / kBudget);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options || options->help || !options->atMs.empty() || options->toMs) {
        std::fprintf(stderr, "%s%susage: capture_bench [--fps N] [--size WxH]\n", error.c_str(),
                     error.empty() ? "" : "\n");
        return 2;
    }
    CaptureSettings settings = options->capture;
    if (std::find(argv + 1, argv + argc, std::string("--fps")) == argv + argc)
        settings.clock.fps = 60;
    if (settings.dataDir.empty())
        settings.dataDir = BROLVANE_BINARY_DIR "/bin";
    TimingSink sink;
    const CaptureOutcome outcome = runCapture(settings, sink);
    if (!outcome.ok) {
        std::fprintf(stderr, "capture_bench: %s\n", outcome.error.c_str());
        return 1;
    }
    report(sink, settings);
    return 0;
}
