// The PNG encoder where libpng is not at hand (the Windows build): stb_image_write.
#include "tools/lib/common/PngEncoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

struct Output {
    std::FILE* file;
    bool failed = false;
};

// The callback returns nothing to stb_image_write, so a short write is remembered in the flag for
// encodePng to read afterwards.
void writeTo(void* context, void* data, int size) {
    auto* output = static_cast<Output*>(context);
    if (std::fwrite(data, 1, static_cast<std::size_t>(size), output->file) !=
        static_cast<std::size_t>(size))
        output->failed = true;
}

} // namespace

PngEncoding encodePng(std::FILE* file, const PngImage& image) {
    Output output{file};
    // The flag counts only once the call has returned, which the left-to-right order of ||
    // ensures. A zero return from stb also becomes WriteFailed; OutOfMemory is not used here.
    if (!stbi_write_png_to_func(writeTo, &output, image.width, image.height, image.channels,
                                image.pixels.data(), static_cast<int>(image.rowBytes())) ||
        output.failed)
        return PngEncoding::WriteFailed;
    return PngEncoding::Written;
}
