// The PNG writer where libpng is not at hand (the Windows build): stb_image_write.
#include "tools/lib/common/PngWriter.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct Output {
    std::FILE* file;
    bool failed = false;
};

void writeTo(void* context, void* data, int size) {
    auto* output = static_cast<Output*>(context);
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), output->file) !=
        static_cast<std::size_t>(size))
        output->failed = true;
}

bool fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

} // namespace

bool writePng(const std::string& path, int width, int height, int channels,
              std::span<const std::uint8_t> pixels, std::string* error) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return fail(error, "bad image size or channel count");
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    if (pixels.size() < rowBytes * static_cast<std::size_t>(height))
        return fail(error, "too few pixels for the image size");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(error, "cannot open " + path + " for writing");
    Output output{file.get()};
    if (!stbi_write_png_to_func(writeTo, &output, width, height, channels, pixels.data(),
                                static_cast<int>(rowBytes)) ||
        output.failed || std::fflush(file.get()) != 0)
        return fail(error, "cannot write " + path);
    return true;
}
