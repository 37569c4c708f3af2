/*
 * Encodes an image through libpng into a stream that the caller opened and still has to close. The
 * pixels must cover height rows of rowBytes() each, since the row pointers are computed without a
 * check.
 */
#include "tools/lib/common/PngEncoder.h"

#include <png.h>

#include <vector>

PngEncoding encodePng(std::FILE* file, const PngImage& image) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return PngEncoding::OutOfMemory;
    }
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = image.pixels.data() + image.rowBytes() * y;

    // libpng reports errors by jumping back here, so png, info and rows are all set up beforehand:
    // they keep their values across the jump, and the return destroys rows as usual.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return PngEncoding::WriteFailed;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return PngEncoding::Written;
}
