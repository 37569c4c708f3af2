// demo-capture [--out DIR] [--fps N] [--size WxH] [--from S] [--to S] [--at S,...] [--png]
//              [--no-video] [--data DIR] [--allow-missing]
//
// Renders the demo frame-exact: an MP4 with the sound where ffmpeg is
// installed (the frames go to it through a pipe as they are drawn), a WAV of
// the music, and PNG frames on request or without ffmpeg.
#include "BrolvaneVersion.h"
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "music/MusicKit.h"
#include "system/ExecutableFolder.h"
#include "system/MessageBox.h"
#include "tools/demo-capture/PngQueue.h"
#include "tools/demo-capture/Progress.h"
#include "tools/demo-capture/VideoPipe.h"
#include "tools/lib/songcues/SongAudio.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFramePattern = "frame_%06" PRId64 ".png";
constexpr const char* kSoundFile = "brolvane.wav";
constexpr const char* kVideoFile = "brolvane.mp4";

// Pads with zeros to at least six digits, so frame 42 becomes frame_000042.png and the names sort
// in frame order up to frame 999999. Larger numbers just grow longer, and even a full 64-bit
// number fits the 64 characters.
std::string frameName(std::int64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, kFramePattern, frame);
    return name;
}

// What a run writes besides the WAV.
struct Outputs {
    bool pngs = false;
    std::optional<fs::path> ffmpeg; // set: an MP4
};

// Hands the chosen frames to the PNG writers and ffmpeg as they come, and
// keeps the sound of the range.
class FileSink : public CaptureSink {
public:
    // Keeps only a reference to the options, so they must outlive the sink. The selection and the
    // outputs are its own copies.
    FileSink(const CaptureOptions& options, FrameSelection frames, Outputs outputs)
        : options(options), selection(std::move(frames)), outputs(std::move(outputs)) {}

    // Has to run before the first frame, since it creates the progress bar that frame() uses
    // without a check. It also sets the sound limit and starts ffmpeg if a path was chosen.
    void started(const CaptureStart& start) override {
        const FrameClock& clock = options.capture.clock;
        // Frames count from 0, so a last wanted frame of 149 means 150 frames to draw, unless the
        // demo is shorter. The progress bar counts from the demo's start, not from the first
        // wanted frame, because frame() reports index + 1.
        std::int64_t total = clock.frameAt(static_cast<std::int64_t>(start.demoSeconds * 1000.0));
        if (const auto last = selection.lastWanted())
            total = std::min(total, *last + 1);
        std::fprintf(stderr, "demo-capture: demo loaded in %.2f s; %d x %d at %d frames/s\n",
                     start.startUp.total(), options.capture.width, options.capture.height,
                     clock.fps);
        progress.emplace(stderr, total, clock.fps);
        // Clock samples count left and right together as one, while the buffers hold them as two
        // values, hence the factor 2.
        soundEnd = static_cast<std::size_t>(clock.sample(total, kMusicRate) -
                                            clock.sample(selection.first, kMusicRate)) *
                   2;
        if (outputs.ffmpeg)
            startVideo(start.withSound);
    }

    bool wantsPixels(std::int64_t frame) const override { return selection.wanted(frame); }

    // Returns false when the capture need not go on: after an error or once the last wanted frame
    // has come. A frame enters `written` only after the PNG queue and ffmpeg have been given it,
    // because the sound length and the closing report are worked out from that list.
    bool frame(const CapturedFrame& frame) override {
        progress->update(frame.index + 1);
        // Frames without pixels still move the progress bar and still take part in the end check
        // below.
        if (!frame.bgra.empty()) {
            // Errors can arise between frames: ffmpeg may have failed to start or refused sound,
            // or a PNG worker may have failed. They are noticed here, at the next frame with
            // pixels.
            if (!error.empty() || pngs.failed())
                return false;
            if (outputs.pngs)
                pngs.write((options.outDir / frameName(frame.index)).string(), frame.width,
                           frame.height, frame.bgra);
            if (video && !video->addFrame(frame.bgra)) {
                error = "ffmpeg stopped taking frames";
                return false;
            }
            written.push_back(frame.index);
        }
        // Without a last wanted frame the range is open, and the demo's own end stops the capture.
        const auto last = selection.lastWanted();
        return !last || frame.index < *last;
    }

    // Takes one block of mixed sound, whose first stereo sample has the number `first`, and keeps
    // the part from the range's start on.
    void sound(std::int64_t first, std::span<const std::int16_t> stereo) override {
        if (!selection.single.empty())
            return;
        const std::int64_t begin = options.capture.clock.sample(selection.first, kMusicRate);
        // Drops what lies before the range. With the range starting at sample 1000 and a block at
        // sample 800, skip is 200 * 2 = 400 values, so a block of 512 values leaves its last 112.
        // A block wholly before the range adds nothing, and one after the start has a skip of 0.
        const std::int64_t skip = std::max<std::int64_t>(0, begin - first) * 2;
        if (skip < static_cast<std::int64_t>(stereo.size()))
            kept.insert(kept.end(), stereo.begin() + skip, stereo.end());
        // Sound past the last possible frame stays in `kept` but is held back from ffmpeg.
        sendSound(std::min(kept.size(), soundEnd));
    }

    // Waits for the last frames to be written and for ffmpeg to finish.
    void finish() {
        // There is no bar when the capture failed before started() ran.
        if (progress)
            progress->finish();
        // An earlier error is kept, as it is the one that stopped the capture.
        if (const std::string why = pngs.finish(); !why.empty() && error.empty())
            error = why;
        if (!video)
            return;
        kept.resize(std::max(kept.size(), soundWanted()), 0); // the song ended early
        // Sends only what is still due; if more has gone out already, this does nothing.
        sendSound(soundWanted());
        // Here the later message wins: ffmpeg's own reason says more than "ffmpeg stopped taking
        // frames".
        if (const std::string why = video->finish(); !why.empty())
            error = why;
    }

    // The kept sound cut to the end of the last written frame.
    bool writeSound(const fs::path& path, std::string& why) {
        // Cuts the sound that was mixed ahead, or fills up with silence if the song was shorter
        // than the frames.
        kept.resize(soundWanted(), 0);
        SongPass pass;
        pass.rate = kMusicRate;
        // Empties `kept`, so this must come after finish(), which still sends from it, and can be
        // done only once.
        pass.stereo = std::move(kept);
        return writeWav(path.string(), pass, &why);
    }

    // Tells only that ffmpeg was started; main() has dealt with errors before this is asked.
    bool madeVideo() const { return video != nullptr; }

    const CaptureOptions& options;
    FrameSelection selection;
    // Frame numbers in the order they came, so front() and back() are the ends of the range.
    std::vector<std::int64_t> written;
    // Empty as long as all goes well; main() turns any text here into exit status 1.
    std::string error;

private:
    // hardware_concurrency() may return 0 when the number is unknown, which becomes one worker; 16
    // becomes four.
    static unsigned pngWorkers() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

    void startVideo(bool withSound) {
        VideoSettings settings;
        settings.ffmpeg = *outputs.ffmpeg;
        settings.width = options.capture.width;
        settings.height = options.capture.height;
        settings.fps = options.capture.clock.fps;
        settings.soundRate = withSound ? kMusicRate : 0;
        settings.output = options.outDir / kVideoFile;
        // On failure `video` stays null and `error` is filled, so the next frame with pixels ends
        // the capture.
        video = VideoPipe::start(settings, error);
    }

    // Stereo values of the range up to the end of the last written frame.
    std::size_t soundWanted() const {
        // back() must not be called on an empty list.
        if (written.empty())
            return 0;
        const FrameClock& clock = options.capture.clock;
        // The end of the last frame is the start of the one after it, hence the + 1.
        return static_cast<std::size_t>(clock.sample(written.back() + 1, kMusicRate) -
                                        clock.sample(selection.first, kMusicRate)) *
               2;
    }

    // ffmpeg gets the sound as it is mixed, ahead of the frames, so that it
    // never waits for sound while the frames wait for it.
    void sendSound(std::size_t end) {
        if (!video)
            return;
        // Passes on only the new stretch: with 4000 values sent and an end of 6000, it sends 2000
        // values starting at index 4000.
        if (end > soundSent && !video->addSound({kept.data() + soundSent, end - soundSent}))
            error = "ffmpeg stopped taking the sound";
        // Moves forward only, so a smaller end later on cannot send the same sound twice.
        soundSent = std::max(soundSent, end);
    }

    Outputs outputs;
    PngQueue pngs{pngWorkers()};
    std::unique_ptr<VideoPipe> video;
    std::optional<ProgressBar> progress;
    // Index 0 is the first value of the range's first frame; the indices in soundSent and soundEnd
    // count from there too.
    std::vector<std::int16_t> kept;
    std::size_t soundSent = 0;
    std::size_t soundEnd = 0; // stereo values up to the last frame the range can have
};

// Exit status 2 marks a bad command line; fail() gives 1 for everything that goes wrong later.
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
    // Made absolute before enterExecutableDirectory() is called below, so that a relative --out
    // still means the folder the user started in.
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
        // With no data folder named, the program's own folder is used, read back as the current
        // path after the change.
        options.capture.dataDir = fs::current_path(code);
    } else {
        error = "cannot find the folder of this program; name the data folder with --data";
        return false;
    }
    return true;
}

// Lists the frames that were written on standard output and the others on standard error. One
// missing frame is enough for exit status 1.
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

// Needs at least one written frame for front() and back(); main() checks that first.
int finishRange(FileSink& sink, bool withSound) {
    const CaptureOptions& options = sink.options;
    const FrameClock& clock = options.capture.clock;
    // The second time is the end of the last frame, not its start: frames 0 to 149 at 30 frames/s
    // cover 0 s to 5 s.
    std::printf("%zu frames, %s to %s (%.3f s to %.3f s), in %s\n", sink.written.size(),
                frameName(sink.written.front()).c_str(), frameName(sink.written.back()).c_str(),
                clock.tick(sink.written.front()) / 1000.0,
                clock.tick(sink.written.back() + 1) / 1000.0, options.outDir.string().c_str());
    if (withSound) {
        std::string why;
        const fs::path sound = options.outDir / kSoundFile;
        if (!sink.writeSound(sound, why))
            return fail(why);
        std::printf("sound: %s\n", sound.string().c_str());
    } else {
        // A missing song is only reported; the run still counts as a success.
        std::fprintf(stderr, "demo-capture: the song did not load: no sound\n");
    }
    if (sink.madeVideo())
        std::printf("video: %s\n", (options.outDir / kVideoFile).string().c_str());
    return 0;
}

// PNG frames when asked for, for single frames, and when no video can be made.
Outputs chooseOutputs(const CaptureOptions& options, const FrameSelection& selection) {
    Outputs outputs;
    const bool single = !selection.single.empty();
    if (options.video && !single) {
        outputs.ffmpeg = findFfmpeg();
        if (!outputs.ffmpeg)
            std::fprintf(stderr, "demo-capture: ffmpeg is not on the PATH, so no video; the "
                                 "frames and the sound are written\n");
    }
    // `ffmpeg` is also empty when video was turned off, so every run writes at least one kind of
    // picture.
    outputs.pngs = options.png || single || !outputs.ffmpeg;
    return outputs;
}

// The demo shows a message for a loading step that fails and goes on without what it could
// not load; the capture is then not the demo, which its exit code says unless allowed.
class LoadingMessages {
public:
    LoadingMessages() {
        setMessageBoxObserver([this](std::string_view text, std::string_view caption) {
            shown.push_back(std::string(1, '[').append(caption).append("] ").append(text));
        });
    }
    ~LoadingMessages() { setMessageBoxObserver({}); }
    LoadingMessages(const LoadingMessages&) = delete;
    LoadingMessages& operator=(const LoadingMessages&) = delete;

    int judge(int exitCode, bool allowed) const {
        if (shown.empty() || exitCode != 0)
            return exitCode;
        std::fprintf(stderr, "demo-capture: %zu loading message%s shown (the first: %s)%s\n",
                     shown.size(), shown.size() == 1 ? " was" : "s were", shown.front().c_str(),
                     allowed ? "; --allow-missing keeps the exit code 0"
                             : ": the capture is not the whole demo (exit code 1; "
                               "--allow-missing accepts it)");
        return allowed ? 0 : 1;
    }

private:
    std::vector<std::string> shown;
};

int capture(const CaptureOptions& options) {
    const FrameSelection selection = selectFrames(options);
    FileSink sink(options, selection, chooseOutputs(options, selection));
    const CaptureOutcome outcome = runCapture(options.capture, sink);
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
    const LoadingMessages messages;
    return messages.judge(capture(*options), options->allowMissing);
}
