// TGA decoding: the header is checked against the two fixed prefixes this
// system accepts, then pixels are converted from the file's B, G, R (, A)
// order to R, G, B (, A), in file order, with no flip.
//
// Every read is checked against the given size: a file that ends before its
// last pixel fails, and the output is sized only after the file has been shown
// able to hold that many pixels, so a forged header cannot demand gigabytes.
#include "gfx/TgaDecoder.h"

#include "system/MessageBox.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

namespace {

// Fixed by the format: header size, and the first twelve bytes of an
// uncompressed (type 2) and a run-length (type 10) true-colour file without
// ID field, colour map or origin.
constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kPrefixSize = 12;
constexpr std::array<std::uint8_t, kPrefixSize> kUncompressedPrefix{0, 0, 2};
constexpr std::array<std::uint8_t, kPrefixSize> kRunLengthPrefix{0, 0, 10};
constexpr std::uint8_t kRunPacketBit = 0x80;
constexpr std::size_t kMaxPacketPixels = 128;
// Ours, not the format's: no texture of the demo is larger, and it bounds an
// image's output to 64 MiB however well its run packets compress.
constexpr int kMaxSide = 4096;

constexpr const char* kInvalidFile = "Invalid tga file";
constexpr const char* kInvalidHeader = "Invalid tga";
constexpr const char* kNoMemory = "Unable to allocate memory";
constexpr const char* kTooManyPixels = "Too many pixels read";
constexpr const char* kTruncated = "Tga file ends before its last pixel";

bool startsWith(const std::uint8_t* data, std::size_t size,
                const std::array<std::uint8_t, kPrefixSize>& prefix) {
    return size >= kPrefixSize && std::equal(prefix.begin(), prefix.end(), data);
}

// B, G, R (, A) in the file; R, G, B (, A) out. One byte is a grey value.
void convertPixel(const std::uint8_t* in, std::size_t bytesPerPixel, std::uint8_t* out) {
    if (bytesPerPixel == 1) {
        out[0] = in[0];
        return;
    }
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    if (bytesPerPixel == 4)
        out[3] = in[3];
}

struct ImageShape {
    std::size_t bytesPerPixel = 0;
    std::size_t pixelCount = 0;
};

// Reads width, height and depth (reported even when they are then refused).
// Returns the shape, or a zero shape with the reason set.
ImageShape readShape(const std::uint8_t* data, std::size_t size, int& width, int& height,
                     int& bitsPerPixel, const char*& reason) {
    if (size < kHeaderSize) {
        reason = kTruncated;
        return {};
    }
    width = data[12] | data[13] << 8;
    height = data[14] | data[15] << 8;
    bitsPerPixel = data[16];
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)) {
        reason = kInvalidHeader;
        return {};
    }
    return {static_cast<std::size_t>(bitsPerPixel) / 8,
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height)};
}

bool allocate(std::vector<std::uint8_t>& out, std::size_t bytes) {
    try {
        out.resize(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool TgaDecoder::fail(const char* reason) {
    message = reason;
    return false;
}

const char* TgaDecoder::showError() const {
    char text[256];
    std::snprintf(text, sizeof text, "ErrorMsg: %s", message);
    showMessageBox(text, "TEST", MessageIcon::Warning);
    return message;
}

bool TgaDecoder::decode(const std::uint8_t* data, std::size_t size, int& width, int& height,
                        int& bitsPerPixel, std::vector<std::uint8_t>& pixels) {
    if (startsWith(data, size, kUncompressedPrefix))
        return decodeUncompressed(data, size, width, height, bitsPerPixel, pixels);
    if (startsWith(data, size, kRunLengthPrefix))
        return decodeRunLength(data, size, width, height, bitsPerPixel, pixels);
    return fail(kInvalidFile);
}

bool TgaDecoder::decodeUncompressed(const std::uint8_t* data, std::size_t size, int& width,
                                    int& height, int& bitsPerPixel,
                                    std::vector<std::uint8_t>& pixels) {
    const char* reason = nullptr;
    const ImageShape shape = readShape(data, size, width, height, bitsPerPixel, reason);
    if (shape.pixelCount == 0)
        return fail(reason);
    const std::size_t imageBytes = shape.pixelCount * shape.bytesPerPixel;
    if (size - kHeaderSize < imageBytes)
        return fail(kTruncated);
    std::vector<std::uint8_t> out;
    if (!allocate(out, imageBytes))
        return fail(kNoMemory);
    const std::uint8_t* in = data + kHeaderSize;
    for (std::size_t offset = 0; offset < imageBytes; offset += shape.bytesPerPixel)
        convertPixel(in + offset, shape.bytesPerPixel, out.data() + offset);
    pixels = std::move(out);
    return true;
}

bool TgaDecoder::decodeRunLength(const std::uint8_t* data, std::size_t size, int& width,
                                 int& height, int& bitsPerPixel,
                                 std::vector<std::uint8_t>& pixels) {
    const char* reason = nullptr;
    const ImageShape shape = readShape(data, size, width, height, bitsPerPixel, reason);
    if (shape.pixelCount == 0)
        return fail(reason);
    const std::size_t bytesPerPixel = shape.bytesPerPixel;
    // The densest packet, a run, gives 128 pixels for 1 + B bytes.
    const std::size_t packetsPresent = (size - kHeaderSize) / (1 + bytesPerPixel);
    if (packetsPresent < (shape.pixelCount + kMaxPacketPixels - 1) / kMaxPacketPixels)
        return fail(kTruncated);
    std::vector<std::uint8_t> out;
    if (!allocate(out, shape.pixelCount * bytesPerPixel))
        return fail(kNoMemory);

    std::size_t in = kHeaderSize;
    std::size_t produced = 0;
    while (produced < shape.pixelCount) {
        if (in >= size)
            return fail(kTruncated);
        const std::uint8_t header = data[in++];
        const bool run = header & kRunPacketBit;
        const std::size_t count = (header & ~kRunPacketBit) + 1u;
        if (count > shape.pixelCount - produced)
            return fail(kTooManyPixels);
        const std::size_t packetBytes = run ? bytesPerPixel : count * bytesPerPixel;
        if (size - in < packetBytes)
            return fail(kTruncated);
        std::uint8_t* target = out.data() + produced * bytesPerPixel;
        if (run) {
            convertPixel(data + in, bytesPerPixel, target);
            for (std::size_t i = 1; i < count; ++i)
                std::copy_n(target, bytesPerPixel, target + i * bytesPerPixel);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                convertPixel(data + in + i * bytesPerPixel, bytesPerPixel,
                             target + i * bytesPerPixel);
        }
        in += packetBytes;
        produced += count;
    }
    pixels = std::move(out);
    return true;
}
