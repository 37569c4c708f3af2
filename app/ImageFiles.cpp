/*
 * Reads and decodes a list of image files as background work and hands the results out by index.
 * The constructor queues the work, decodeImage records success or failure with each image, and
 * take passes the texture on or reports the error. Message boxes for failed images are shown from
 * take, on the caller's side, not while decoding.
 */
#include "app/ImageFiles.h"

#include "system/MessageBox.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

DecodedImage decodeImage(const FileSource& source, const char* name) {
    DecodedImage decoded;
    FileBlock data;
    std::uint32_t size = 0;
    if (!source.loadFile(name, data, size))
        return decoded;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint8_t> pixels;
    // The loader stays in the returned record, because take asks it for the error text later.
    if (!decoded.loader.decode(name, data.get(), size, width, height, bitsPerPixel, pixels)) {
        decoded.result = ImageResult::Undecodable;
        return decoded;
    }
    decoded.result = ImageResult::Loaded;
    decoded.texture.setFileName(name);
    decoded.texture.setImage(width, height, bitsPerPixel, std::move(pixels));
    return decoded;
}

} // namespace

// A format with a single %s is fine, as the surplus argument is ignored. Text beyond 255
// characters is cut.
void showLoadingError(const char* format, const char* name, const char* reason) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, name, reason);
    showMessageBox(text.data(), kLoadingCaption, MessageIcon::Error);
}

unsigned readingWorkers(const FileSource& source) {
    // A few: they read while the window opens, and more threads would take
    // the processor and the process's memory map (new heaps, page faults)
    // from the window's driver loading; four are done before the window is.
    constexpr unsigned kReaders = 4;
    // Two machine workers give 2, sixteen give 4; outside archive mode the count is 0.
    return source.mode == FileSource::kArchiveMode ? std::min(machineWorkers(), kReaders) : 0;
}

// The names must be in place before the work that indexes them. The source and the name strings
// are borrowed and must outlive this object.
ImageFiles::ImageFiles(const FileSource& source, std::vector<const char*> names)
    : files(std::move(names)),
      work(files.size(), readingWorkers(source),
           [this, &source](std::size_t i) { return decodeImage(source, files[i]); }) {}

// On failure the caller's texture is left untouched, and the result lets the caller decide whether
// to go on.
ImageResult ImageFiles::take(std::size_t i, Texture& texture) {
    DecodedImage decoded = work.take(i);
    switch (decoded.result) {
    case ImageResult::Unreadable:
        showLoadingError("Unable to read file \"%s\"", files[i]);
        break;
    case ImageResult::Undecodable:
        decoded.loader.showFailure();
        showLoadingError("Unable to load texture \"%s\"\n: %s", files[i],
                         decoded.loader.errorMessage());
        break;
    case ImageResult::Loaded:
        texture = std::move(decoded.texture);
        break;
    }
    return decoded.result;
}
