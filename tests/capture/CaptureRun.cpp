/*
 * Starts a program with its two output streams going to files in a scratch folder, waits for it to
 * end, then returns the exit code and both texts. Since files take the output, a child that writes
 * a lot never blocks on a full pipe. The scratch folders and the image loader serve the tests that
 * look at what was written.
 */
#include "tests/capture/CaptureRun.h"

#include "tests/support/Environment.h"
#include "tools/lib/process/Spawn.h"

#include <stb/stb_image.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    // The name is fixed and the constructor empties the folder, so two calls in one process must
    // not overlap.
    const ScratchFolder streams("streams");
    const fs::path out = streams.path() / "out";
    const fs::path err = streams.path() / "err";
    Spawn spawn;
    spawn.open(0, "/dev/null", O_RDONLY)
        .open(1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
        .open(2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
        .environment(mergedEnvironment(environment));
    pid_t pid = 0;
    CommandResult result;
    // The exit code stays -1 here, so a missing program looks like a failed one to the caller.
    if (spawn.start(argv, pid) != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

CommandResult runDemoCapture(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment) {
    std::vector<std::string> argv = {
        (fs::path(BROLVANE_BINARY_DIR) / "bin" / "demo-capture").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, environment);
}

ScratchFolder::ScratchFolder(const std::string& name)
    : folder(fs::temp_directory_path() /
             ("brolvane-capture-" + std::to_string(::getpid()) + "-" + name)) {
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

double Image::luma(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

Image loadImage(const fs::path& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 3 makes stb_image deliver RGB whatever the file holds; channels only receives the
    // file's own count.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    Image image;
    if (!data)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(data);
    return image;
}
