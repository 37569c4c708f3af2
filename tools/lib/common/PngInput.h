// What both PNG writers (libpng, stb_image_write) share: the check of their
// input, the file they write to, and how they report a failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

struct PngFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using PngFile = std::unique_ptr<std::FILE, PngFileCloser>;

inline bool failPng(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// Opens the file when the pixels fill width x height of RGB or RGBA; else
// fills error and gives none.
inline PngFile openPngFile(const std::string& path, int width, int height, int channels,
                           std::span<const std::uint8_t> pixels, std::string* error) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        failPng(error, "bad image size or channel count");
        return nullptr;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    if (pixels.size() < rowBytes * static_cast<std::size_t>(height)) {
        failPng(error, "too few pixels for the image size");
        return nullptr;
    }
    PngFile file(std::fopen(path.c_str(), "wb"));
    if (!file)
        failPng(error, "cannot open " + path + " for writing");
    return file;
}
