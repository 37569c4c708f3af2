/*
 * Picks the decoder by file name, runs it and keeps the reason for a failure. decode records the
 * outcome in message and decoderFailed; load adds showFailure, which reads only the flag and so
 * must follow decode on the same object. A success leaves an older message in place, so the text
 * counts only after a failure.
 */
#include "gfx/ImageLoader.h"

#include <algorithm>
#include <cctype>

namespace {
constexpr std::string_view kTgaExtension = "tga";
} // namespace

int fileTypeOf(std::string_view fileName) {
    std::string_view name = fileName;
    // Trailing dots make no empty piece: the last piece is the last non-empty one.
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    // "a.tga.." is cut to "a.tga" and gives "tga"; a name without a dot is itself the piece.
    const std::size_t dot = name.rfind('.');
    const std::string_view piece = dot == std::string_view::npos ? name : name.substr(dot + 1);
    // Both ranges have an end, so a piece of another length, such as "tgax", does not match.
    const bool isTga =
        std::equal(piece.begin(), piece.end(), kTgaExtension.begin(), kTgaExtension.end(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return isTga ? 1 : 0;
}

bool ImageLoader::load(std::string_view fileName, const std::uint8_t* data, std::size_t size,
                       int& width, int& height, int& bitsPerPixel,
                       std::vector<std::uint8_t>& pixels) {
    if (decode(fileName, data, size, width, height, bitsPerPixel, pixels))
        return true;
    showFailure();
    return false;
}

bool ImageLoader::decode(std::string_view fileName, const std::uint8_t* data, std::size_t size,
                         int& width, int& height, int& bitsPerPixel,
                         std::vector<std::uint8_t>& pixels) {
    // Reset first, or an unknown file type would show the box of an earlier decoder failure.
    decoderFailed = false;
    if (fileTypeOf(fileName) == 0) {
        message = "Unknown texture file type";
        return false;
    }
    if (tga.decode(data, size, width, height, bitsPerPixel, pixels))
        return true;
    decoderFailed = true;
    message = tga.errorMessage();
    return false;
}

void ImageLoader::showFailure() const {
    if (decoderFailed)
        tga.showError();
}
