// The PNG writer where libpng is not at hand (the Windows build): stb_image_write.
#include "tools/lib/common/PngWriter.h"
#include "tools/lib/common/PngInput.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstdio>

namespace {

struct Output {
    std::FILE* file;
    bool failed = false;
};

// The callback cannot return an error to stb_image_write, so a short write sets the flag that
// writePng tests after encoding.
void writeTo(void* context, void* data, int size) {
    auto* output = static_cast<Output*>(context);
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), output->file) !=
        static_cast<std::size_t>(size))
        output->failed = true;
}

} // namespace

bool writePng(const std::string& path, int width, int height, int channels,
              std::span<const std::uint8_t> pixels, std::string* error) {
    PngFile file = openPngFile(path, width, height, channels, pixels, error);
    if (!file)
        return false;
    // Rows lie back to back without padding, so the stride is just the pixel bytes: 100 RGB pixels
    // give 300.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    Output output{file.get()};
    // Tested in order: the encoder's result, the callback's flag, then the flush. The flush pushes
    // out buffered bytes while a failure can still be reported.
    if (!stbi_write_png_to_func(writeTo, &output, width, height, channels, pixels.data(),
                                static_cast<int>(rowBytes)) ||
        output.failed || std::fflush(file.get()) != 0)
        return failPng(error, "cannot write " + path);
    return true;
}
