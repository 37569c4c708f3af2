// A decoded image kept in memory with the OpenGL texture made from it.
//
// The pixels stay for the life of the record: scenes upload the image again at
// every start and delete the OpenGL texture at their stop. Every start makes
// the texture objects of the whole list, but a scene draws with a few of them,
// so an upload makes the object and the driver gets its copy of the image only
// when the texture is first bound: a start copies no image it does not show.
// Where even that copy costs a frame (the browser), the textures can be kept
// instead: see keepUploads.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

// An OpenGL texture that a Texture keeps with the image it was made from;
// deleted with it, so it needs the context that made it.
class KeptUpload {
public:
    KeptUpload() = default;
    KeptUpload(std::uint32_t name, int width, int height, std::uint32_t format, const void* pixels)
        : glName(name), width(width), height(height), format(format), pixels(pixels) {}
    KeptUpload(const KeptUpload&) = delete;
    KeptUpload& operator=(const KeptUpload&) = delete;
    KeptUpload(KeptUpload&& other) noexcept { *this = std::move(other); }
    KeptUpload& operator=(KeptUpload&& other) noexcept;
    ~KeptUpload();

    bool holds(std::uint32_t name) const { return name != 0 && name == glName; }
    bool holds(int w, int h, std::uint32_t f, const void* p) const {
        return glName != 0 && w == width && h == height && f == format && p == pixels;
    }
    std::uint32_t name() const { return glName; }

private:
    std::uint32_t glName = 0;
    int width = 0;
    int height = 0;
    std::uint32_t format = 0;
    const void* pixels = nullptr;
};

class Texture {
public:
    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&&) = default;
    Texture& operator=(Texture&&) = default;
    // Frees the pixels; the OpenGL texture belongs to whoever uploaded it,
    // unless uploads are kept.
    ~Texture() = default;

    // The OpenGL format of pixel data with this many bits per pixel (0 if none).
    static std::uint32_t pixelFormatFor(int bitsPerPixel);

    // From now on each record keeps the texture of its first upload as long
    // as its image stays: a later upload binds it again and deleteGLTexture
    // leaves it, so a scene start makes no texture and copies no image. Off
    // by default.
    static void keepUploads(bool keep);

    void setFileName(std::string fileName) { fileNameText = std::move(fileName); }
    void setWidth(int value) { widthPixels = value; }
    void setHeight(int value) { heightPixels = value; }
    void setBitsPerPixel(int value) { bits = value; }
    void setPixelFormat(std::uint32_t format) { formatValue = format; }
    // Takes the buffer over: width x height pixels of bitsPerPixel / 8 bytes.
    // Set the size and the pixel format first.
    void setPixels(std::vector<std::uint8_t> data);
    // A decoded image: its size, depth and pixels, and the OpenGL format of that depth.
    void setImage(int width, int height, int bitsPerPixel, std::vector<std::uint8_t> data);
    void releasePixels();

    // Needs a current OpenGL context. Makes a fresh texture name on every
    // call (an earlier one is not deleted) but for a kept one, whose image
    // reaches the driver at its first bind. Without a complete image the texture object stays empty
    // and no pixels are read.
    void upload();
    // Binds the texture, handing the driver its image if it has not got it yet.
    void bind() const;
    // Deletes the OpenGL texture, unless it is kept; glName keeps its now
    // invalid value.
    void deleteGLTexture();

    const std::string& fileName() const { return fileNameText; }
    int width() const { return widthPixels; }
    int height() const { return heightPixels; }
    int bitsPerPixel() const { return bits; }
    std::uint32_t pixelFormat() const { return formatValue; }
    std::span<const std::uint8_t> pixels() const { return pixelData; }
    // The OpenGL name, for whoever binds it by name: the driver gets the image
    // first if it has not got it yet. The binding of the moment stays.
    std::uint32_t glName() const;
    std::uint32_t minFilter() const { return minFilterMode; }
    std::uint32_t magFilter() const { return magFilterMode; }
    std::uint32_t wrapS() const { return wrapSMode; }
    std::uint32_t wrapT() const { return wrapTMode; }
    // The pixels hold the whole image, so an upload gives the texture one.
    bool hasCompleteImage() const;

private:
    // The image into the texture bound now.
    void giveImage() const;

    // Fixed at construction: GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT.
    std::uint32_t minFilterMode = 0x2601;
    std::uint32_t magFilterMode = 0x2601;
    std::uint32_t wrapSMode = 0x2901;
    std::uint32_t wrapTMode = 0x2901;
    std::string fileNameText;
    int widthPixels = 0;
    int heightPixels = 0;
    int bits = 0;
    std::uint32_t formatValue = 0;
    std::vector<std::uint8_t> pixelData;
    std::uint32_t name = 0;
    KeptUpload kept;
    mutable bool imagePending = false; // uploaded; the driver has not got the image yet
};
