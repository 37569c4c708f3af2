/*
 * Gathers the .tga files below a folder, decodes each into an Image and draws them with their
 * names on a grid that is saved as one PNG. makeContactSheet() drives it all: it sorts the paths,
 * has decodeFile() read every picture, sizes the sheet from their number and lets drawCell() fill
 * one cell for each. Errors travel as a false result with an optional text, and the first one ends
 * the work before the PNG is written.
 */
#include "tools/gen-images/ContactSheet.h"

#include "gfx/TgaDecoder.h"
#include "tools/gen-images/Font.h"
#include "tools/gen-images/Image.h"
#include "tools/lib/common/PngWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr int kCellWidth = 336;
constexpr int kBoxWidth = 320;
constexpr int kBoxHeight = 240;
constexpr int kLabelHeight = 26;
// 240 + 26 + 12 = 278 pixels; with six columns of 336 the sheet is 2016 pixels wide.
constexpr int kCellHeight = kBoxHeight + kLabelHeight + 12;
constexpr int kColumns = 6;
constexpr Rgb kBackground{0.30f, 0.30f, 0.30f};
constexpr Rgb kLabelInk{0.92f, 0.92f, 0.90f};

struct Picture {
    std::string name;
    Image image;
};

// The result is false every time, so a caller can report and leave in one statement. A null
// `error` drops the text.
bool fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

// Decoded file as an Image, top row first.
bool decodeFile(const std::filesystem::path& path, Image& image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    TgaDecoder decoder;
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint8_t> pixels;
    // Images below 24 bits are refused because the loop below reads three bytes for every pixel.
    if (!decoder.decode(bytes.data(), bytes.size(), width, height, bits, pixels) || bits < 24)
        return fail(error, path.string() + ": " +
                               (bits < 24 ? "not a colour image" : decoder.errorMessage()));
    // 3 bytes for 24 bits, 4 for 32; the fourth byte is passed over.
    const std::size_t step = static_cast<std::size_t>(bits / 8);
    image = Image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The decoded rows run from the bottom up, so they are turned over: in an image 4 rows
            // high, y = 0 reads row 3.
            const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(height - 1 - y) *
                                                         static_cast<std::size_t>(width) +
                                                     static_cast<std::size_t>(x)) *
                                                        step;
            image.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
        }
    return true;
}

// Mean of the source texels under each target pixel.
void drawScaled(Image& sheet, const Image& source, int left, int top, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const int y0 = y * source.height() / height;
        // At least one source row is taken, which matters when enlarging: from 64 rows to 240, the
        // first target row would span 0 to 0 without the max. When shrinking, 512 columns to 320,
        // target column 1 averages source columns 1 and 2. The end cannot pass the source's edge.
        const int y1 = std::max(y0 + 1, (y + 1) * source.height() / height);
        for (int x = 0; x < width; ++x) {
            const int x0 = x * source.width() / width;
            const int x1 = std::max(x0 + 1, (x + 1) * source.width() / width);
            Rgb sum;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    sum = sum + source.at(sx, sy);
            sheet.blend(left + x, top + y, sum * (1.0f / static_cast<float>((y1 - y0) * (x1 - x0))),
                        1);
        }
    }
}

void drawCell(Image& sheet, const Font& font, const Picture& picture, int left, int top) {
    const Image& image = picture.image;
    int width = kBoxWidth, height = kBoxHeight;
    // Pictures of 2:1 skip the scaling and fill the whole 320x240 box, so 512x256 is drawn at 4:3.
    if (image.width() != 2 * image.height()) {
        // The smaller ratio keeps the picture inside the box: 64x64 gives min(5, 3.75) and is
        // drawn at 240x240. Small pictures are enlarged this way.
        const float scale = std::min(static_cast<float>(kBoxWidth) / image.width(),
                                     static_cast<float>(kBoxHeight) / image.height());
        width = static_cast<int>(image.width() * scale);
        height = static_cast<int>(image.height() * scale);
    }
    const int x = left + (kCellWidth - width) / 2, y = top + 6 + (kBoxHeight - height) / 2;
    drawScaled(sheet, image, x, y, width, height);
    const std::string label =
        picture.name + "  " + std::to_string(image.width()) + "x" + std::to_string(image.height());
    float size = 13;
    // A long label shrinks in half steps until it fits 328 pixels, but not below size 6, where it
    // may run over the cell.
    while (size > 6 && font.measure(label, {size, size}) > kCellWidth - 8)
        size -= 0.5f;
    font.drawCentred(sheet, label, left + kCellWidth / 2.0f, top + kBoxHeight + 26.0f, {size, size},
                     kLabelInk);
}

} // namespace

bool makeContactSheet(const std::string& dir, const std::string& pngPath, std::string* error) {
    std::vector<std::filesystem::path> paths;
    std::error_code code;
    // Uses the error_code forms, so a folder that cannot be read ends the loop and is reported
    // below instead of throwing. The extension is compared exactly: ".TGA" is left out.
    for (auto it = std::filesystem::recursive_directory_iterator(dir, code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code))
        if (it->is_regular_file() && it->path().extension() == ".tga")
            paths.push_back(it->path());
    if (code)
        return fail(error, "cannot read the folder " + dir);
    if (paths.empty())
        return fail(error, "no .tga files below " + dir);
    // Directory iteration has no set order, so sorting is what makes the layout repeatable.
    std::sort(paths.begin(), paths.end());

    std::vector<Picture> pictures;
    for (const auto& path : paths) {
        // The 1x1 image only fills the place until decodeFile() puts the real one there.
        Picture picture{std::filesystem::relative(path, dir).generic_string(), Image(1, 1)};
        if (!decodeFile(path, picture.image, error))
            return false;
        pictures.push_back(std::move(picture));
    }
    // Rounds up to whole rows: 13 pictures give (13 + 5) / 6 = 3 rows, 834 pixels high.
    const int rows = static_cast<int>((pictures.size() + kColumns - 1) / kColumns);
    Image sheet(kColumns * kCellWidth, rows * kCellHeight, kBackground);
    const Font font(FontFace::Sans);
    // Fills row by row: picture 7 goes to column 1 of row 1, at left 336 and top 278.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        drawCell(sheet, font, pictures[i], static_cast<int>(i % kColumns) * kCellWidth,
                 static_cast<int>(i / kColumns) * kCellHeight);
    const std::vector<std::uint8_t> bytes = sheet.toBytes();
    return writePng(pngPath, sheet.width(), sheet.height(), 3, bytes, error);
}
