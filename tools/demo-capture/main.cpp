// demo-capture [--out DIR] [--fps N] [--size WxH] [--from S] [--to S] [--at S,...] [--no-video]
//
// Renders the demo frame-exact: PNG frames, a WAV of the music and, where
// ffmpeg is installed, an MP4 with the sound.
#include "BrolvaneVersion.h"
#include "music/MusicKit.h"
#include "tools/demo-capture/CaptureOptions.h"
#include "tools/demo-capture/FrameCapture.h"
#include "tools/demo-capture/PngQueue.h"
#include "tools/demo-capture/Progress.h"
#include "tools/demo-capture/VideoEncoder.h"
#include "tools/lib/songcues/SongAudio.h"
#include "window/Window.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The frame files' names, as printf and as ffmpeg's image sequence reader spell them.
constexpr const char* kFramePattern = "frame_%06" PRId64 ".png";
constexpr const char* kFfmpegFramePattern = "frame_%06d.png";
constexpr const char* kSoundFile = "brolvane.wav";
constexpr const char* kVideoFile = "brolvane.mp4";

std::string frameName(std::int64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, kFramePattern, frame);
    return name;
}

// Writes the chosen frames as they come and keeps the sound of the range.
class FileSink : public CaptureSink {
public:
    FileSink(const CaptureOptions& options, FrameSelection frames)
        : options(options), selection(std::move(frames)) {}

    void started(double demoSeconds, double startUpSeconds) override {
        const FrameClock& clock = options.capture.clock;
        std::int64_t total = clock.frameAt(static_cast<std::int64_t>(demoSeconds * 1000.0));
        if (const auto last = selection.lastWanted())
            total = std::min(total, *last + 1);
        std::fprintf(stderr, "demo-capture: demo loaded in %.2f s; %d x %d at %d frames/s\n",
                     startUpSeconds, options.capture.width, options.capture.height, clock.fps);
        progress.emplace(stderr, total);
    }

    bool wantsPixels(std::int64_t frame) const override { return selection.wanted(frame); }

    bool frame(const CapturedFrame& frame) override {
        progress->update(frame.index + 1);
        if (!frame.rgb.empty()) {
            if (pngs.failed())
                return false;
            pngs.write((options.outDir / frameName(frame.index)).string(), frame.width,
                       frame.height, {frame.rgb.begin(), frame.rgb.end()});
            written.push_back(frame.index);
        }
        const auto last = selection.lastWanted();
        return !last || frame.index < *last;
    }

    void sound(std::int64_t first, std::span<const std::int16_t> stereo) override {
        if (!selection.single.empty())
            return;
        const std::int64_t begin = options.capture.clock.sample(selection.first, kMusicRate);
        const std::int64_t skip = std::max<std::int64_t>(0, begin - first) * 2;
        if (skip < static_cast<std::int64_t>(stereo.size()))
            kept.insert(kept.end(), stereo.begin() + skip, stereo.end());
    }

    // Waits for the last frames to be written.
    void finish() {
        if (progress)
            progress->finish();
        error = pngs.finish();
    }

    // The kept sound cut to the end of the last written frame.
    bool writeSound(const fs::path& path, std::string& why) {
        const FrameClock& clock = options.capture.clock;
        const std::int64_t frames = clock.sample(written.back() + 1, kMusicRate) -
                                    clock.sample(selection.first, kMusicRate);
        kept.resize(static_cast<std::size_t>(frames) * 2, 0);
        SongPass pass;
        pass.rate = kMusicRate;
        pass.stereo = std::move(kept);
        return writeWav(path.string(), pass, &why);
    }

    const CaptureOptions& options;
    FrameSelection selection;
    std::vector<std::int64_t> written;
    std::string error;

private:
    static unsigned pngWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

    PngQueue pngs{pngWorkers()};
    std::optional<ProgressBar> progress;
    std::vector<std::int16_t> kept;
};

int usageError(const std::string& error) {
    std::fprintf(stderr, "demo-capture: %s\n%s", error.c_str(), kCaptureUsage);
    return 2;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "demo-capture: %s\n", error.c_str());
    return 1;
}

bool prepareFolders(CaptureOptions& options, std::string& error) {
    std::error_code code;
    options.outDir = fs::absolute(options.outDir, code);
    if (!code)
        fs::create_directories(options.outDir, code);
    if (code) {
        error = "cannot make " + options.outDir.string() + ": " + code.message();
        return false;
    }
    if (!options.capture.dataDir.empty()) {
        options.capture.dataDir = fs::absolute(options.capture.dataDir, code);
    } else if (enterExecutableDirectory()) {
        options.capture.dataDir = fs::current_path(code);
    } else {
        error = "cannot find the folder of this program; name the data folder with --data";
        return false;
    }
    return true;
}

int reportSingleFrames(const FileSink& sink) {
    const auto& wanted = sink.selection.single;
    const FrameClock& clock = sink.options.capture.clock;
    int missing = 0;
    for (std::int64_t frame : wanted) {
        if (std::find(sink.written.begin(), sink.written.end(), frame) != sink.written.end()) {
            std::printf("%s  %.3f s\n", frameName(frame).c_str(), clock.tick(frame) / 1000.0);
        } else {
            std::fprintf(stderr, "demo-capture: no frame at %.3f s: the demo has ended\n",
                         clock.tick(frame) / 1000.0);
            ++missing;
        }
    }
    return missing == 0 ? 0 : 1;
}

int finishRange(FileSink& sink, bool withSound) {
    const CaptureOptions& options = sink.options;
    const FrameClock& clock = options.capture.clock;
    std::printf("%zu frames, %s to %s (%.3f s to %.3f s), in %s\n", sink.written.size(),
                frameName(sink.written.front()).c_str(), frameName(sink.written.back()).c_str(),
                clock.tick(sink.written.front()) / 1000.0,
                clock.tick(sink.written.back() + 1) / 1000.0, options.outDir.string().c_str());
    std::optional<fs::path> sound;
    if (withSound) {
        std::string why;
        sound = options.outDir / kSoundFile;
        if (!sink.writeSound(*sound, why))
            return fail(why);
        std::printf("sound: %s\n", sound->string().c_str());
    } else {
        std::fprintf(stderr, "demo-capture: the song did not load: no sound\n");
    }
    if (!options.video)
        return 0;
    const auto ffmpeg = findFfmpeg();
    if (!ffmpeg) {
        std::fprintf(stderr, "demo-capture: ffmpeg is not on the PATH, so no video; the frames "
                             "and the sound are written\n");
        return 0;
    }
    VideoJob job;
    job.ffmpeg = *ffmpeg;
    job.framePattern = options.outDir / kFfmpegFramePattern;
    job.firstFrame = sink.written.front();
    job.frameCount = static_cast<std::int64_t>(sink.written.size());
    job.fps = clock.fps;
    job.sound = sound;
    job.output = options.outDir / kVideoFile;
    std::fprintf(stderr, "demo-capture: encoding %s with %s\n", job.output.string().c_str(),
                 ffmpeg->string().c_str());
    if (const std::string why = encodeVideo(job); !why.empty())
        return fail(why);
    std::printf("video: %s\n", job.output.string().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
        return usageError(error);
    if (options->help) {
        std::fputs(kCaptureUsage, stdout);
        return 0;
    }
    if (options->version) {
        printVersion("demo-capture");
        return 0;
    }
    if (!prepareFolders(*options, error))
        return fail(error);

    FileSink sink(*options, selectFrames(*options));
    const CaptureOutcome outcome = runCapture(options->capture, sink);
    sink.finish();
    if (!outcome.ok)
        return fail(outcome.error);
    if (!sink.error.empty())
        return fail(sink.error);
    if (!sink.selection.single.empty())
        return reportSingleFrames(sink);
    if (sink.written.empty())
        return fail("no frame lies in the range: the demo has ended before it");
    return finishRange(sink, outcome.withSound);
}
