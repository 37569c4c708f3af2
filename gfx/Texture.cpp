#include "gfx/Texture.h"

#include <GL/gl.h>

namespace {
// Three components whatever the pixels hold: alpha bytes stay in memory but do
// not reach OpenGL.
constexpr GLint kInternalFormat = GL_RGB8;

bool uploadsKept = false;
} // namespace

KeptUpload& KeptUpload::operator=(KeptUpload&& other) noexcept {
    std::swap(glName, other.glName);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(format, other.format);
    std::swap(pixels, other.pixels);
    return *this;
}

KeptUpload::~KeptUpload() {
    if (glName != 0)
        glDeleteTextures(1, &glName);
}

void Texture::keepUploads(bool keep) {
    uploadsKept = keep;
}

std::uint32_t Texture::pixelFormatFor(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 8:
        // One channel: with three internal components, luminance is spread
        // over red, green and blue, so a grey image shows as grey. Alpha
        // would be dropped and leave the texture black.
        return GL_LUMINANCE;
    case 24:
        return GL_RGB;
    case 32:
        return GL_RGBA;
    default:
        return 0;
    }
}

void Texture::setImage(int width, int height, int bitsPerPixel, std::vector<std::uint8_t> data) {
    widthPixels = width;
    heightPixels = height;
    bits = bitsPerPixel;
    formatValue = pixelFormatFor(bitsPerPixel);
    setPixels(std::move(data));
}

void Texture::setPixels(std::vector<std::uint8_t> data) {
    kept = {};
    pixelData = std::move(data);
}

void Texture::releasePixels() {
    kept = {};
    pixelData.clear();
    pixelData.shrink_to_fit();
    imagePending = false;
}

namespace {
// Bytes OpenGL reads per pixel of unsigned bytes in this format; 0 for a
// value that is no pixel format we hand it.
std::size_t bytesPerPixelOf(std::uint32_t format) {
    switch (format) {
    case GL_LUMINANCE:
    case GL_ALPHA:
        return 1;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}
} // namespace

bool Texture::hasCompleteImage() const {
    const std::size_t bytesPerPixel = bytesPerPixelOf(formatValue);
    if (widthPixels <= 0 || heightPixels <= 0 || bytesPerPixel == 0)
        return false;
    const std::size_t needed = static_cast<std::size_t>(widthPixels) *
                               static_cast<std::size_t>(heightPixels) * bytesPerPixel;
    return pixelData.size() >= needed;
}

void Texture::upload() {
    // A kept texture has its parameters, and its image once it was bound.
    if (kept.holds(widthPixels, heightPixels, formatValue, pixelData.data())) {
        name = kept.name();
        glBindTexture(GL_TEXTURE_2D, name);
        return;
    }
    GLuint made = 0;
    glGenTextures(1, &made);
    name = made;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilterMode));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilterMode));
    imagePending = hasCompleteImage();
    if (uploadsKept)
        kept = KeptUpload(name, widthPixels, heightPixels, formatValue, pixelData.data());
}

void Texture::giveImage() const {
    if (!imagePending)
        return;
    imagePending = false;
    // The rows are packed tightly, whatever their length.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, kInternalFormat, widthPixels, heightPixels, 0, formatValue,
                 GL_UNSIGNED_BYTE, pixelData.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void Texture::bind() const {
    glBindTexture(GL_TEXTURE_2D, name);
    giveImage();
}

std::uint32_t Texture::glName() const {
    if (imagePending) {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        bind();
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    return name;
}

void Texture::deleteGLTexture() {
    if (kept.holds(name))
        return;
    const GLuint names[1] = {name};
    glDeleteTextures(1, names);
    imagePending = false;
}
