/*
 * Builds a complete TGA image in memory, then writes it to disk in one go. encodeTga checks the
 * arguments, puts down the header and walks the rows from last to first, adding each as plain
 * pixels or as packets. writeTga calls it before opening the file, so refused arguments create or
 * truncate nothing.
 */
#include "tools/lib/common/TgaWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr int kMaxSide = 0xFFFF;
constexpr int kMaxPacketPixels = 128;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// TGA stores blue, green, red, then alpha: RGB 10 20 30 goes out as 30 20 10.
void appendPixel(std::vector<std::uint8_t>& out, const std::uint8_t* rgba, int channels) {
    out.push_back(rgba[2]);
    out.push_back(rgba[1]);
    out.push_back(rgba[0]);
    if (channels == 4)
        out.push_back(rgba[3]);
}

bool samePixel(const std::uint8_t* a, const std::uint8_t* b, int channels) {
    return std::memcmp(a, b, static_cast<std::size_t>(channels)) == 0;
}

// Length of the run of equal pixels starting at x, at most one packet long.
int runLength(const std::uint8_t* row, int x, int width, int channels) {
    int length = 1;
    while (x + length < width && length < kMaxPacketPixels &&
           samePixel(row + x * channels, row + (x + length) * channels, channels))
        ++length;
    return length;
}

// One row as run packets for repeats of two or more pixels and raw packets for the rest.
void appendRunLengthRow(std::vector<std::uint8_t>& out, const std::uint8_t* row, int width,
                        int channels) {
    int x = 0;
    while (x < width) {
        const int run = runLength(row, x, width, channels);
        if (run >= 2) {
            // The high bit marks a run packet and the low seven bits hold the count less one: 3
            // equal pixels give 0x82, 128 give 0xFF.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            appendPixel(out, row + x * channels, channels);
            x += run;
            continue;
        }
        // The pixel at x starts no run, so it goes in raw. The packet grows until a run of two
        // begins, 128 pixels are reached or the row ends: A A A B C C becomes 0x82 A, 0x00 B, 0x81
        // C.
        int raw = 1;
        while (x + raw < width && raw < kMaxPacketPixels &&
               runLength(row, x + raw, width, channels) < 2)
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        for (int i = 0; i < raw; ++i)
            appendPixel(out, row + (x + i) * channels, channels);
        x += raw;
    }
}

void appendHeader(std::vector<std::uint8_t>& out, int width, int height, int channels,
                  TgaCompression compression) {
    out.assign(kHeaderSize, 0);
    out[2] = compression == TgaCompression::RunLength ? 10 : 2;
    // Sizes are little-endian: width 300 (0x012C) is stored as 0x2C 0x01. The kMaxSide check in
    // encodeTga keeps the high part within one byte.
    out[12] = static_cast<std::uint8_t>(width & 0xFF);
    out[13] = static_cast<std::uint8_t>(width >> 8);
    out[14] = static_cast<std::uint8_t>(height & 0xFF);
    out[15] = static_cast<std::uint8_t>(height >> 8);
    out[16] = static_cast<std::uint8_t>(channels * 8);
    out[17] = channels == 4 ? 8 : 0; // alpha bits; origin bottom left
}

} // namespace

std::vector<std::uint8_t> encodeTga(int width, int height, int channels,
                                    std::span<const std::uint8_t> pixels,
                                    TgaCompression compression) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        (channels != 3 && channels != 4))
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    if (pixels.size() < rowBytes * static_cast<std::size_t>(height))
        return {};

    std::vector<std::uint8_t> out;
    appendHeader(out, width, height, channels, compression);
    // Exact for uncompressed output. Raw packets add a header byte for up to 128 pixels, so a
    // noisy run-length image may outgrow this and the vector reallocates.
    out.reserve(kHeaderSize + rowBytes * static_cast<std::size_t>(height));
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = pixels.data() + rowBytes * static_cast<std::size_t>(y);
        if (compression == TgaCompression::RunLength) {
            appendRunLengthRow(out, row, width, channels);
            continue;
        }
        for (int x = 0; x < width; ++x)
            appendPixel(out, row + x * channels, channels);
    }
    return out;
}

bool writeTga(const std::string& path, int width, int height, int channels,
              std::span<const std::uint8_t> pixels, TgaCompression compression,
              std::string* error) {
    const std::vector<std::uint8_t> bytes = encodeTga(width, height, channels, pixels, compression);
    // A valid image yields at least the 18 header bytes, so empty can only mean refused arguments.
    if (bytes.empty()) {
        if (error)
            *error = "bad image size, channel count or too few pixels";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    // A short write stops before release(), leaving the close to the deleter; otherwise fclose is
    // called here, because its result shows whether the buffered bytes went out.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fclose(file.release()) != 0) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}
