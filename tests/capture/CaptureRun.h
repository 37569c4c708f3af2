// Running demo-capture (and ffprobe) as a user would, and reading what it wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments; `environment` entries ("NAME=value")
// replace inherited ones of the same name.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});

// The build's demo-capture with the given arguments.
CommandResult runDemoCapture(const std::vector<std::string>& args,
                             const std::vector<std::string>& environment = {});

// A fresh, empty folder for one test; removed by its destructor.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& path);

// 8-bit RGB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool empty() const { return rgb.empty(); }
    // Rec. 601 luma of a pixel.
    double luma(int x, int y) const;
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// PNG or TGA through stb_image; an empty image when it cannot be read.
Image loadImage(const std::filesystem::path& path);
