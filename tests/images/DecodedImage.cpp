/*
 * Decodes the same TGA bytes in two independent ways into one common form, so that tests can
 * compare the results directly.
 */
#include "tests/images/DecodedImage.h"

#include "gfx/TgaDecoder.h"
#include "tests/support/ImageRows.h"

#include <stb/stb_image.h>

#include <memory>

Decoded decodeOurs(const std::vector<std::uint8_t>& file) {
    Decoded out;
    TgaDecoder decoder;
    int bits = 0;
    std::vector<std::uint8_t> fileOrder;
    // On failure the pixels stay empty and only the error tells what happened.
    if (!decoder.decode(file.data(), file.size(), out.width, out.height, bits, fileOrder)) {
        out.error = decoder.errorMessage();
        return out;
    }
    out.channels = bits / 8;
    // Reversing needs the bytes per pixel, 24 / 8 = 3 for example, to find the row length.
    out.pixels = rowsReversed(fileOrder.data(), out.width, out.height, out.channels);
    return out;
}

Decoded decodeStb(const std::vector<std::uint8_t>& file) {
    Decoded out;
    // The final 0 keeps the file's own channel count; the deleter frees stb's buffer on both
    // returns.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &out.width, &out.height,
                              &out.channels, 0),
        stbi_image_free);
    if (!pixels) {
        out.error = stbi_failure_reason();
        return out;
    }
    out.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(out.width) *
                                                       out.height * out.channels);
    return out;
}
