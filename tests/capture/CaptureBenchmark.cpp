// capture_bench [--fps N] [--size WxH] [--no-video] [--runs N]
//
// The whole demo through the capture's frame clock, without writing anything:
// per scene the median, 99th percentile and worst time of one frame (update,
// render and the driver finishing the picture) against the budget of a 60 Hz
// display; a scene's first frame also starts it (all textures made again), so
// it stands apart. Then the time from start to the first frame, step by step,
// and the peak of the private memory over the run. Last, demo-capture makes
// the whole demo into an MP4 with sound, as a user runs it: wall time, its
// ratio to the demo's length, CPU time per frame and its peak private memory;
// beside it the encoder alone: the same frames, captured to a file first, fed
// to ffmpeg with the same arguments through the same pipes. With --runs N the
// frame-timing run is made N times, each in a process of its own so that each
// starts as a user's would, and the medians are shown.
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "content/DemoTimeline.h"
#include "music/MusicKit.h"
#include "tools/demo-capture/VideoPipe.h"
#include "tools/lib/process/Spawn.h"

#include <GL/gl.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Stopwatch = std::chrono::steady_clock;

// A frame may take 16.67 ms. The last column divides the median by this, so 1.00 just keeps up
// with 60 Hz, whatever --fps asks for.
constexpr double kBudget = 1.0 / 60.0;

// Collects the times that the capture hands over, keyed by scene number, so the report later walks
// the scenes in ascending order.
class TimingSink : public CaptureSink {
public:
    void started(const CaptureStart& start) override {
        startUp = start.startUp;
        demoSeconds = start.demoSeconds;
        // glGetString needs a current GL context and returns null without one; building a string
        // from null is undefined, hence the question mark.
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        rendererName = renderer ? renderer : "?";
    }
    bool wantsPixels(std::int64_t) const override { return false; }
    bool frame(const CapturedFrame& frame) override {
        // The map is empty only until the first push_back below, so the start-up time is taken
        // once. This test has to stay ahead of that line.
        if (frames.empty())
            firstFrame = std::chrono::duration<double>(Stopwatch::now() - begun).count();
        frames[frame.scene].push_back(frame.renderSeconds);
        return true;
    }
    void sound(std::int64_t, std::span<const std::int16_t>) override {}

    // Start-up is measured from the construction of the sink, so whatever runs between that and
    // runCapture counts towards the first frame.
    Stopwatch::time_point begun = Stopwatch::now();
    StartUpTimes startUp;
    double demoSeconds = 0;
    double firstFrame = 0;
    std::string rendererName;
    std::map<std::uint32_t, std::vector<double>> frames;
};

// Sorts its own copy, so the caller's times stay in frame order. The index is rounded down: with
// 10 values, 0.99 gives 8.91 and so index 8, the second largest. The list must not be empty, since
// size() - 1 would wrap around.
double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

// The file begins with the averages over 1, 5 and 15 minutes. If it cannot be read, the three stay
// empty and the report goes on.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The processors this process may run on, from its affinity mask.
std::vector<int> allowedCores() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0)
        return cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &mask))
            cores.push_back(core);
    return cores;
}

std::string coreList(const std::vector<int>& cores) {
    std::string list;
    for (int core : cores) {
        if (!list.empty())
            list += ',';
        list += std::to_string(core);
    }
    return list;
}

void reportMachine(const char* when) {
    const std::vector<int> cores = allowedCores();
    std::printf("machine %s: %zu cores to run on (%s) of %u, load average %s\n", when, cores.size(),
                coreList(cores).c_str(), std::thread::hardware_concurrency(),
                loadAverage().c_str());
}

// Private_Dirty of a process in kB, the memory that is its own alone; -1 once it is gone.
long privateDirtyKb(const std::string& process) {
    std::ifstream in("/proc/" + process + "/smaps_rollup");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == "Private_Dirty:") {
            in >> value;
            return value;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return -1;
}

// The highest private memory of a process, sampled on a thread of its own for as long as it lives.
class PrivateMemoryPeak {
public:
    static constexpr auto kInterval = std::chrono::milliseconds(100);

    explicit PrivateMemoryPeak(std::string process)
        : sampler([this, process = std::move(process)] { sample(process); }) {}
    ~PrivateMemoryPeak() { stop(); }
    PrivateMemoryPeak(const PrivateMemoryPeak&) = delete;
    PrivateMemoryPeak& operator=(const PrivateMemoryPeak&) = delete;

    // Stops sampling; the peak in MB.
    double stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        woken.notify_all();
        if (sampler.joinable())
            sampler.join();
        return static_cast<double>(peakKb) / 1024.0;
    }

private:
    void sample(const std::string& process) {
        std::unique_lock lock(mutex);
        while (!stopping) {
            peakKb = std::max(peakKb, privateDirtyKb(process));
            woken.wait_for(lock, kInterval);
        }
    }

    std::mutex mutex;
    std::condition_variable woken;
    bool stopping = false;
    long peakKb = 0;
    std::thread sampler;
};

// A scene's frame times: its first frame, which holds its start (the intro starts
// before the clock runs), and the others.
struct SceneFigures {
    double firstMs = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
};

SceneFigures figuresOf(const std::vector<double>& times) {
    const std::vector<double> running(times.begin() + (times.size() > 1 ? 1 : 0), times.end());
    SceneFigures figures;
    figures.firstMs = times.front() * 1e3;
    figures.medianMs = quantile(running, 0.5) * 1e3;
    figures.p99Ms = quantile(running, 0.99) * 1e3;
    figures.worstMs = *std::max_element(running.begin(), running.end()) * 1e3;
    return figures;
}

const char* sceneName(std::uint32_t scene) {
    return scene < kDemoTimeline.size() ? kDemoTimeline[scene].name : "?";
}

void reportFrames(const TimingSink& sink, const CaptureSettings& settings) {
    std::printf("renderer: %s, %d x %d, frame clock %d frames/s\n\n", sink.rendererName.c_str(),
                settings.width, settings.height, settings.clock.fps);
    std::printf("%5s  %-9s  %-9s %6s %9s %9s %9s %9s %9s %8s\n", "scene", "name", "kind", "frames",
                "median ms", "p99 ms", "worst ms", "start ms", "med. fps", "/budget");
    for (const auto& [scene, times] : sink.frames) {
        const SceneFigures figures = figuresOf(times);
        const bool known = scene < kDemoTimeline.size();
        std::printf("%5u  %-9s  %-9s %6zu %9.2f %9.2f %9.2f %9.2f %9.0f %8.2f\n", scene,
                    sceneName(scene), known ? sceneKindName(kDemoTimeline[scene].kind) : "?",
                    times.size(), figures.medianMs, figures.p99Ms, figures.worstMs, figures.firstMs,
                    1e3 / figures.medianMs, figures.medianMs * 1e-3 / kBudget);
    }
}

void reportStartUp(const TimingSink& sink) {
    std::printf("\nstart to first frame: %.3f s\n", sink.firstFrame);
    double steps = 0;
    for (const StartUpTimes::Step& step : sink.startUp.steps) {
        std::printf("  %-18s %7.1f ms\n", step.name.c_str(), step.seconds * 1e3);
        steps += step.seconds;
    }
    // The part of the total that no step claims: 0.900 s with steps adding up to 750 ms leaves 150
    // ms.
    std::printf("  %-18s %7.1f ms\n", "the rest (process, first frame)",
                (sink.firstFrame - steps) * 1e3);
}

struct ChildRun {
    int exitCode = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;    // the child and every process it waited for
    double peakPrivateMb = 0; // the child alone
};

ChildRun runChild(const std::vector<std::string>& args) {
    Spawn spawn;
    spawn.open(1, "/dev/null", O_WRONLY);
    ChildRun run;
    const auto begun = Stopwatch::now();
    pid_t pid = 0;
    if (spawn.start(args, pid) != 0)
        return run;
    PrivateMemoryPeak memory(std::to_string(pid));
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = std::chrono::duration<double>(Stopwatch::now() - begun).count();
    run.peakPrivateMb = memory.stop();
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every frame of the demo as raw B, G, R, A bytes and its sound as raw 16-bit stereo.
class RawFilesSink : public CaptureSink {
public:
    RawFilesSink(const fs::path& framesFile, const fs::path& soundFile)
        : frames(framesFile, std::ios::binary), samples(soundFile, std::ios::binary) {}
    void started(const CaptureStart& start) override { demoSeconds = start.demoSeconds; }
    bool wantsPixels(std::int64_t) const override { return true; }
    bool frame(const CapturedFrame& frame) override {
        frames.write(reinterpret_cast<const char*>(frame.bgra.data()),
                     static_cast<std::streamsize>(frame.bgra.size()));
        ++count;
        return frames.good();
    }
    void sound(std::int64_t, std::span<const std::int16_t> stereo) override {
        samples.write(reinterpret_cast<const char*>(stereo.data()),
                      static_cast<std::streamsize>(stereo.size_bytes()));
    }
    bool good() const { return frames.good() && samples.good(); }

    std::ofstream frames;
    std::ofstream samples;
    std::int64_t count = 0;
    double demoSeconds = 0;
};

std::vector<char> wholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct EncoderRun {
    std::string error; // empty when it worked
    double wallSeconds = 0;
    double cpuSeconds = 0; // ffmpeg, and this process reading the files into the pipes
};

// ffmpeg alone: the raw frames and sound into the capture's own pipes, with its arguments.
EncoderRun encodeAlone(const CaptureSettings& settings, const fs::path& framesFile,
                       const fs::path& soundFile, const fs::path& output) {
    EncoderRun run;
    VideoSettings video;
    video.ffmpeg = findFfmpeg().value_or("ffmpeg");
    video.width = settings.width;
    video.height = settings.height;
    video.fps = settings.clock.fps;
    video.soundRate = kMusicRate;
    video.output = output;
    const std::vector<char> sound = wholeFile(soundFile);
    std::ifstream frames(framesFile, std::ios::binary);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(settings.width) *
                                    static_cast<std::size_t>(settings.height) * 4);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
    const auto begun = Stopwatch::now();
    std::unique_ptr<VideoPipe> pipe = VideoPipe::start(video, run.error);
    if (!pipe)
        return run;
    if (!pipe->addSound({reinterpret_cast<const std::int16_t*>(sound.data()), sound.size() / 2}))
        run.error = "ffmpeg stopped taking the sound";
    while (run.error.empty() && frames.read(reinterpret_cast<char*>(frame.data()),
                                            static_cast<std::streamsize>(frame.size())))
        if (!pipe->addFrame(frame))
            run.error = "ffmpeg stopped taking frames";
    if (std::string why = pipe->finish(); run.error.empty())
        run.error = why;
    run.wallSeconds = std::chrono::duration<double>(Stopwatch::now() - begun).count();
    run.cpuSeconds = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return run;
}

// The whole demo to an MP4 with sound through demo-capture, its progress line on standard
// error, then the encoder alone on the same frames.
int reportVideo(const CaptureSettings& settings) {
    const fs::path out = fs::temp_directory_path() / ("capture_bench-" + std::to_string(getpid()));
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    std::error_code ignored;
    fs::create_directories(out, ignored);
    RawFilesSink raw(out / "frames.bgra", out / "sound.s16");
    if (!runCapture(settings, raw).ok || !raw.good()) {
        std::fprintf(stderr, "capture_bench: cannot write the raw frames into %s\n",
                     out.string().c_str());
        fs::remove_all(out, ignored);
        return 1;
    }
    raw.frames.close();
    raw.samples.close();
    reportMachine("before the capture");
    const ChildRun run = runChild({BROLVANE_BINARY_DIR "/bin/demo-capture", "--fps",
                                   std::to_string(settings.clock.fps), "--size", size, "--data",
                                   settings.dataDir.string(), "--out", out.string()});
    const bool made = fs::exists(out / "brolvane.mp4");
    const EncoderRun alone =
        encodeAlone(settings, out / "frames.bgra", out / "sound.s16", out / "alone.mp4");
    fs::remove_all(out, ignored);
    if (run.exitCode != 0 || !made) {
        std::fprintf(stderr, "capture_bench: demo-capture failed (exit code %d)\n", run.exitCode);
        return 1;
    }
    if (!alone.error.empty()) {
        std::fprintf(stderr, "capture_bench: the encoder alone failed: %s\n", alone.error.c_str());
        return 1;
    }
    const double demoSeconds = raw.demoSeconds;
    const double frames = std::floor(demoSeconds * settings.clock.fps);
    std::printf("\nwhole demo to MP4 with sound (%.0f s, %d frames/s, %d x %d): %.1f s wall, "
                "%.2f x real time, %.1f ms CPU per frame (%zu cores), demo-capture's peak "
                "private memory %.1f MB\n",
                demoSeconds, settings.clock.fps, settings.width, settings.height, run.wallSeconds,
                demoSeconds / run.wallSeconds, run.cpuSeconds / frames * 1e3, allowedCores().size(),
                run.peakPrivateMb);
    const double encoded = static_cast<double>(raw.count);
    std::printf("the encoder alone (ffmpeg, the same arguments, the %lld frames read from a file): "
                "%.1f s wall, %.1f ms CPU per frame; capture / encoder: %.2f x the wall time\n",
                static_cast<long long>(raw.count), alone.wallSeconds,
                alone.cpuSeconds / encoded * 1e3, run.wallSeconds / alone.wallSeconds);
    reportMachine("after both");
    return 0;
}

// What one frame-timing run gives to the medians of several.
struct RunSummary {
    std::vector<double> firstMs; // by scene
    std::vector<double> p99Ms;
    double startSeconds = 0;
    double peakPrivateMb = 0;
};

RunSummary summaryOf(const TimingSink& sink, double peakPrivateMb) {
    RunSummary summary;
    for (const auto& [scene, times] : sink.frames) {
        const SceneFigures figures = figuresOf(times);
        summary.firstMs.push_back(figures.firstMs);
        summary.p99Ms.push_back(figures.p99Ms);
    }
    summary.startSeconds = sink.firstFrame;
    summary.peakPrivateMb = peakPrivateMb;
    return summary;
}

// One line a figure: the first frames, the 99th percentiles, the start and the peak.
void writeSummary(const RunSummary& summary, const fs::path& path) {
    std::ofstream out(path);
    for (const auto* values : {&summary.firstMs, &summary.p99Ms}) {
        for (double value : *values)
            out << value << ' ';
        out << '\n';
    }
    out << summary.startSeconds << '\n' << summary.peakPrivateMb << '\n';
}

std::optional<RunSummary> readSummary(const fs::path& path) {
    std::ifstream in(path);
    RunSummary summary;
    std::string line;
    for (auto* values : {&summary.firstMs, &summary.p99Ms}) {
        if (!std::getline(in, line))
            return std::nullopt;
        std::istringstream numbers(line);
        for (double value = 0; numbers >> value;)
            values->push_back(value);
    }
    if (!(in >> summary.startSeconds >> summary.peakPrivateMb))
        return std::nullopt;
    return summary;
}

double median(std::vector<double> values) {
    return quantile(std::move(values), 0.5);
}

// The frame-timing run `runs` times, each a process of this program, and the medians.
int reportRuns(int runs, const std::vector<std::string>& args) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<RunSummary> summaries;
    for (int run = 0; run < runs; ++run) {
        const fs::path file =
            fs::temp_directory_path() / ("capture_bench-" + std::to_string(getpid()) + ".summary");
        std::vector<std::string> child = {self.string()};
        child.insert(child.end(), args.begin(), args.end());
        child.insert(child.end(), {"--no-video", "--summary", file.string()});
        const ChildRun done = runChild(child);
        const std::optional<RunSummary> summary = readSummary(file);
        std::error_code ignored;
        fs::remove(file, ignored);
        if (done.exitCode != 0 || !summary) {
            std::fprintf(stderr, "capture_bench: run %d failed (exit code %d)\n", run + 1,
                         done.exitCode);
            return 1;
        }
        summaries.push_back(*summary);
    }
    auto column = [&](auto pick) {
        std::vector<double> values;
        for (const RunSummary& summary : summaries)
            values.push_back(pick(summary));
        return values;
    };
    std::printf("medians of %d runs, each a process of its own:\n\n%5s  %-9s %9s %9s\n", runs,
                "scene", "name", "start ms", "p99 ms");
    const std::size_t scenes = summaries.front().firstMs.size();
    for (std::size_t scene = 0; scene < scenes; ++scene) {
        auto at = [scene](const std::vector<double>& values) {
            return scene < values.size() ? values[scene] : 0.0;
        };
        std::printf("%5zu  %-9s %9.2f %9.2f\n", scene, sceneName(static_cast<std::uint32_t>(scene)),
                    median(column([&](const RunSummary& s) { return at(s.firstMs); })),
                    median(column([&](const RunSummary& s) { return at(s.p99Ms); })));
    }
    const std::vector<double> starts = column([](const RunSummary& s) { return s.startSeconds; });
    const std::vector<double> peaks = column([](const RunSummary& s) { return s.peakPrivateMb; });
    std::printf("\nstart to first frame: %.3f s (%.3f to %.3f)\n", median(starts),
                *std::min_element(starts.begin(), starts.end()),
                *std::max_element(starts.begin(), starts.end()));
    std::printf("peak private memory: %.1f MB (%.1f to %.1f)\n", median(peaks),
                *std::min_element(peaks.begin(), peaks.end()),
                *std::max_element(peaks.begin(), peaks.end()));
    return 0;
}

// Takes `name` and the value after it out of the arguments, if they are there.
std::optional<std::string> takeOption(std::vector<std::string>& args, const std::string& name) {
    const auto at = std::find(args.begin(), args.end(), name);
    if (at == args.end() || at + 1 == args.end())
        return std::nullopt;
    std::string value = *(at + 1);
    args.erase(at, at + 2);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto noVideo = std::find(args.begin(), args.end(), "--no-video");
    const bool video = noVideo == args.end();
    if (!video)
        args.erase(noVideo);
    const std::optional<std::string> summaryFile = takeOption(args, "--summary");
    const int runs = std::atoi(takeOption(args, "--runs").value_or("1").c_str());
    std::string error;
    auto options = parseCaptureOptions(args, error);
    if (!options || options->help || !options->atMs.empty() || options->toMs || runs < 1) {
        std::fprintf(stderr,
                     "%s%susage: capture_bench [--fps N] [--size WxH] [--no-video] [--runs N]\n",
                     error.c_str(), error.empty() ? "" : "\n");
        return 2;
    }
    CaptureSettings settings = options->capture;
    if (std::find(args.begin(), args.end(), "--fps") == args.end())
        settings.clock.fps = 60;
    if (settings.dataDir.empty())
        settings.dataDir = BROLVANE_BINARY_DIR "/bin";
    reportMachine("at the start");
    if (runs > 1) {
        if (const int failed = reportRuns(runs, args); failed != 0)
            return failed;
        std::fflush(stdout);
        return video ? reportVideo(settings) : 0;
    }
    TimingSink sink;
    PrivateMemoryPeak memory("self");
    const CaptureOutcome outcome = runCapture(settings, sink);
    const double peakPrivateMb = memory.stop();
    if (!outcome.ok) {
        std::fprintf(stderr, "capture_bench: %s\n", outcome.error.c_str());
        return 1;
    }
    if (summaryFile) {
        writeSummary(summaryOf(sink, peakPrivateMb), *summaryFile);
        return 0;
    }
    reportFrames(sink, settings);
    reportStartUp(sink);
    std::printf("\npeak private memory (Private_Dirty, sampled every %lld ms): %.1f MB\n",
                static_cast<long long>(PrivateMemoryPeak::kInterval.count()), peakPrivateMb);
    std::fflush(stdout);
    return video ? reportVideo(settings) : 0;
}
