// Children started by Spawn get what it was told, or do not start at all.
#include "tools/lib/process/Spawn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The child's status once it has ended.
int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Spawn, ArgumentsEnvironmentAndDescriptorsReachTheChild) {
    const fs::path out = fs::temp_directory_path() / ("spawn-" + std::to_string(::getpid()));
    Spawn spawn;
    spawn.open(1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
        .environment({"GREETING=hello there"});
    pid_t child = 0;
    // "sh" without a slash is looked up on PATH; HOME is not passed on.
    ASSERT_EQ(spawn.start({"sh", "-c", R"(printf '%s|%s|%s' "$0" "$GREETING" "${HOME-none}")",
                           "first argument"},
                          child),
              0);
    const int status = waitFor(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readText(out), "first argument|hello there|none");
    fs::remove(out);
}

// The capture ignores SIGPIPE for itself; ffmpeg must still end on a closed pipe.
TEST(Spawn, ASignalTheCallerIgnoresIsAtItsDefaultInTheChildOnRequest) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    for (const bool toDefault : {false, true}) {
        Spawn spawn;
        if (toDefault)
            spawn.defaultSignal(SIGPIPE);
        pid_t child = 0;
        ASSERT_EQ(spawn.start({"/bin/sh", "-c", "kill -PIPE $$"}, child), 0);
        const int status = waitFor(child);
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE, toDefault)
            << "status " << status;
    }
    std::signal(SIGPIPE, previous);
}

TEST(Spawn, AFailedStepOrAMissingProgramStartsNothing) {
    Spawn badDescriptor;
    badDescriptor.duplicate(-1, 3);
    pid_t child = 0;
    EXPECT_EQ(badDescriptor.start({"/bin/true"}, child), EBADF);
    EXPECT_EQ(Spawn().start({"/nonexistent/program"}, child), ENOENT);
    EXPECT_EQ(Spawn().start({}, child), EINVAL);
}

} // namespace
