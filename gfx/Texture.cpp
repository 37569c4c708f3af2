#include "gfx/Texture.h"

#include <GL/gl.h>

namespace {
// The texture keeps three components whatever the pixels hold: alpha bytes
// stay in memory but do not reach OpenGL.
constexpr GLint kInternalFormat = 3;
} // namespace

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
    pixelData = std::move(data);
}

void Texture::releasePixels() {
    pixelData.clear();
    pixelData.shrink_to_fit();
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
    GLuint made = 0;
    glGenTextures(1, &made);
    name = made;
    glBindTexture(GL_TEXTURE_2D, name);
    if (hasCompleteImage()) {
        // Rows are tightly packed; OpenGL's default of 4-byte rows would read
        // past the end of an RGB or grey image whose row is not a multiple of 4.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, kInternalFormat, widthPixels, heightPixels, 0, formatValue,
                     GL_UNSIGNED_BYTE, pixelData.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilterMode));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilterMode));
}

void Texture::bind() const {
    glBindTexture(GL_TEXTURE_2D, name);
}

void Texture::deleteGLTexture() {
    const GLuint names[1] = {name};
    glDeleteTextures(1, names);
}
