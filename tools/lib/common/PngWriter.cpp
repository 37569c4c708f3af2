/*
 * Checks the image arguments, opens the target and has encodePng write the PNG into the open
 * stream, then turns the outcome into a bool and an error text. The arguments are tested before
 * fopen, so a refused call leaves an existing file untouched.
 */
#include "tools/lib/common/PngWriter.h"

#include "tools/lib/common/PngEncoder.h"

#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    const PngImage image{width, height, channels, pixels};
    if (pixels.size() < image.rowBytes() * static_cast<std::size_t>(height))
        return fail(error, "too few pixels for the image size");
    // Owns the stream until release() hands it to fclose below. An earlier return closes an open
    // stream through the deleter, so it is closed exactly once.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return fail(error, "cannot open " + path + " for writing");
    const PngEncoding encoding = encodePng(file.get(), image);
    if (encoding == PngEncoding::OutOfMemory)
        return fail(error, "out of memory");
    // The close writes what is still buffered; when that fails, so has the file.
    if (encoding == PngEncoding::WriteFailed || std::fclose(file.release()) != 0)
        return fail(error, "cannot write " + path);
    return true;
}
