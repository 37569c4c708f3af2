#include "gfx/Texture.h"

#include <GL/gl.h>

namespace {
// The texture keeps three components' worth whatever the pixels hold: alpha
// bytes stay in memory but do not reach OpenGL, where every texel's alpha is
// 1, as with three components. Four 8-bit components in R, G, B, A order are
// what Mesa stores, so the upload is a plain copy; three components would make
// it convert every texel at every scene start.
constexpr GLint kInternalFormat = GL_RGBA8;
constexpr std::uint8_t kOpaque = 255;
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
    setPixels(std::move(data));
}

void Texture::setPixels(std::vector<std::uint8_t> data) {
    pixelData = std::move(data);
    uploadData.clear();
    uploadFormat = 0;
    prepareUpload();
}

void Texture::releasePixels() {
    pixelData.clear();
    pixelData.shrink_to_fit();
    uploadData.clear();
    uploadData.shrink_to_fit();
    uploadFormat = 0;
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

void Texture::prepareUpload() {
    if (!hasCompleteImage()) {
        uploadData.clear();
        uploadFormat = 0;
        return;
    }
    const std::size_t count =
        static_cast<std::size_t>(widthPixels) * static_cast<std::size_t>(heightPixels);
    if (uploadFormat == formatValue && uploadData.size() == count * 4)
        return;
    const std::size_t bytesPerPixel = bytesPerPixelOf(formatValue);
    uploadData.resize(count * 4);
    const std::uint8_t* from = pixelData.data();
    std::uint8_t* to = uploadData.data();
    for (std::size_t i = 0; i < count; ++i, from += bytesPerPixel, to += 4) {
        switch (formatValue) {
        case GL_LUMINANCE: // grey: the one value in red, green and blue
            to[0] = to[1] = to[2] = from[0];
            break;
        case GL_ALPHA: // three components drop the alpha and leave black
            to[0] = to[1] = to[2] = 0;
            break;
        default:
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        to[3] = kOpaque;
    }
    uploadFormat = formatValue;
}

void Texture::upload() {
    GLuint made = 0;
    glGenTextures(1, &made);
    name = made;
    glBindTexture(GL_TEXTURE_2D, name);
    prepareUpload();
    if (!uploadData.empty())
        glTexImage2D(GL_TEXTURE_2D, 0, kInternalFormat, widthPixels, heightPixels, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, uploadData.data());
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
