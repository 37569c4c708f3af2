#include "tools/demo-capture/VideoPipe.h"

#include "tools/demo-capture/PipeWriter.h"
#include "tools/lib/process/Spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ffmpeg reads the sound on this descriptor; the frames come on its standard input.
constexpr int kSoundFd = 3;
// Frames queued for ffmpeg before the renderer waits for it.
constexpr std::size_t kQueuedFrames = 4;
// A pipe this large takes a whole frame in a few writes.
constexpr int kPipeBytes = 1 << 20;

std::vector<std::string> ffmpegArguments(const VideoSettings& settings) {
    std::vector<std::string> args = {settings.ffmpeg.string(),
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "bgra",
                                     "-s",
                                     std::to_string(settings.width) + "x" +
                                         std::to_string(settings.height),
                                     "-framerate",
                                     std::to_string(settings.fps),
                                     "-thread_queue_size",
                                     "64",
                                     "-i",
                                     "pipe:0"};
    if (settings.soundRate > 0)
        // Raw sound needs no probing, and probing would wait for seconds of it
        // while the frames, which the sound is mixed with, wait for ffmpeg.
        args.insert(args.end(),
                    {"-f", "s16le", "-ar", std::to_string(settings.soundRate), "-ac", "2",
                     "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "64", "-i",
                     "pipe:" + std::to_string(kSoundFd)});
    // OpenGL's rows come bottom first; H.264 in 4:2:0 wants even sides.
    // "superfast" keeps the encoder's share of a frame small for a file a
    // little larger than "veryfast" makes; "ultrafast" makes it larger still.
    args.insert(args.end(),
                {"-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset",
                 "superfast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"});
    if (settings.soundRate > 0)
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    args.push_back(settings.output.string());
    return args;
}

// Both ends close on exec; the child gets its ends by dup2.
struct Pipe {
    int read = -1;
    int write = -1;
    bool open() {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0)
            return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void closeBoth() {
        for (int fd : {read, write})
            if (fd >= 0)
                ::close(fd);
        read = write = -1;
    }
};

// Runs ffmpeg with its standard input and the sound descriptor on the pipes'
// read ends. SIGPIPE is the default in the child, whatever the caller set.
int spawnFfmpeg(const std::vector<std::string>& args, const Pipe& frames, const Pipe* sound,
                pid_t& child) {
    Spawn spawn;
    spawn.duplicate(frames.read, 0).defaultSignal(SIGPIPE);
    if (sound)
        spawn.duplicate(sound->read, kSoundFd);
    return spawn.start(args, child);
}

std::string waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return "lost track of ffmpeg";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ffmpeg failed (exit status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return {};
}

// ffmpeg on the read ends of a pipe for the frames and one for the sound.
class FfmpegPipe final : public VideoPipe {
public:
    FfmpegPipe(pid_t ffmpeg, int frameFd, int soundFd, std::size_t bytesPerFrame)
        : child(ffmpeg), frameBytes(bytesPerFrame), frames(frameFd, kQueuedFrames * bytesPerFrame) {
        // The sound is small and must never hold up the frames ffmpeg waits for.
        if (soundFd >= 0)
            sound.emplace(soundFd, std::size_t(-1));
    }
    ~FfmpegPipe() override { finish(); }
    FfmpegPipe(const FfmpegPipe&) = delete;
    FfmpegPipe& operator=(const FfmpegPipe&) = delete;

    bool addFrame(std::span<const std::uint8_t> bgra) override {
        return bgra.size() == frameBytes && frames.write(bgra);
    }

    bool addSound(std::span<const std::int16_t> stereo) override {
        if (!sound)
            return true;
        return sound->write(
            {reinterpret_cast<const std::uint8_t*>(stereo.data()), stereo.size_bytes()});
    }

    std::string finish() override;

private:
    pid_t child;
    std::size_t frameBytes;
    PipeWriter frames;
    std::optional<PipeWriter> sound;
    bool finished = false;
};

} // namespace

std::optional<fs::path> findFfmpeg() {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / "ffmpeg";
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::unique_ptr<VideoPipe> VideoPipe::start(const VideoSettings& settings, std::string& error) {
    // A write to an ffmpeg that has ended fails with EPIPE instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe frames;
    Pipe sound;
    const bool withSound = settings.soundRate > 0;
    if (!frames.open() || (withSound && !sound.open())) {
        error = "cannot make a pipe to ffmpeg: " + std::string(std::strerror(errno));
        frames.closeBoth();
        sound.closeBoth();
        return nullptr;
    }
    ::fcntl(frames.write, F_SETPIPE_SZ, kPipeBytes); // a smaller pipe only costs more writes
    pid_t child = 0;
    const int spawned =
        spawnFfmpeg(ffmpegArguments(settings), frames, withSound ? &sound : nullptr, child);
    ::close(frames.read);
    if (withSound)
        ::close(sound.read);
    if (spawned != 0) {
        error = "cannot start ffmpeg: " + std::string(std::strerror(spawned));
        ::close(frames.write);
        if (withSound)
            ::close(sound.write);
        return nullptr;
    }
    const std::size_t frameBytes =
        static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height) * 4;
    return std::make_unique<FfmpegPipe>(child, frames.write, withSound ? sound.write : -1,
                                        frameBytes);
}

std::string FfmpegPipe::finish() {
    if (finished)
        return {};
    finished = true;
    frames.close();
    if (sound)
        sound->close();
    return waitFor(child);
}
