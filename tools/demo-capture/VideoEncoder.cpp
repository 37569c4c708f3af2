/*
 * Finds an ffmpeg program on PATH and runs it to make a video from numbered pictures and an
 * optional sound file. encodeVideo builds the argument list, starts the program directly without a
 * shell, and blocks until it ends. Problems come back as text, and an empty string means success.
 */
#include "tools/demo-capture/VideoEncoder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Reading the frames stops after this long: stale files of an earlier, longer
// capture are not taken in, and the sound is not cut as a frame count would cut it.
std::string seconds(std::int64_t frames, int fps) {
    char text[32];
    // 100 frames at 30 per second give "3.333333".
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frames) / fps);
    return text;
}

} // namespace

std::optional<fs::path> findFfmpeg() {
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // For "/a:/b" the first pass takes "/a" and leaves "/b"; the last entry has no colon and
        // leaves nothing, which ends the loop.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty())
            continue;
        const fs::path candidate = fs::path(folder) / "ffmpeg";
        std::error_code error;
        // Folders can pass the X_OK test too, so the candidate must also be a regular file. The
        // error argument keeps an unreadable entry from throwing.
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::string encodeVideo(const VideoJob& job) {
    // ffmpeg applies options to the next file named, so the rate, start number and -t must stand
    // before the pictures' -i; they don't touch the sound.
    std::vector<std::string> args = {job.ffmpeg.string(),
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-framerate",
                                     std::to_string(job.fps),
                                     "-start_number",
                                     std::to_string(job.firstFrame),
                                     "-t",
                                     seconds(job.frameCount, job.fps),
                                     "-i",
                                     job.framePattern.string()};
    if (job.sound)
        args.insert(args.end(), {"-i", job.sound->string()});
    // H.264 in 4:2:0 wants even sides.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt",
                             "yuv420p", "-movflags", "+faststart"});
    if (job.sound)
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    args.push_back(job.output.string());

    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn doesn't search PATH, so job.ffmpeg has to be a usable path. It returns the error
    // number instead of setting errno.
    const int spawned = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
        return "cannot start ffmpeg: " + std::string(std::strerror(spawned));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return "lost track of ffmpeg";
    // An ffmpeg ended by a signal has no exit status and is reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ffmpeg failed (exit status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return {};
}
