// The generated images: complete, decodable alike by our decoder and stb_image, shaped for the
// way the scenes draw them, and the same bytes on every run.
#include "tests/images/DecodedImage.h"
#include "tests/support/ShellCommand.h"
#include "tools/gen-images/Fire.h"
#include "tools/gen-images/ImageSet.h"
#include "tools/gen-images/MaterialTextures.h"
#include "tools/gen-images/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The files the build generated with the command (its first run), read and decoded once.
struct Encoded {
    std::vector<std::uint8_t> file;
    Decoded pixels; // by our decoder, top row first
};

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> allPaths() {
    std::set<std::string> paths(textureListPaths().begin(), textureListPaths().end());
    paths.insert(materialTexturePaths().begin(), materialTexturePaths().end());
    return paths;
}

// Paths of the .tga files below dir, '/' between folders.
std::set<std::string> filesBelow(const fs::path& dir) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file() && it->path().extension() == ".tga")
            paths.insert(fs::relative(it->path(), dir).generic_string());
    return paths;
}

const std::map<std::string, Encoded>& generated() {
    static const std::map<std::string, Encoded> files = [] {
        std::map<std::string, Encoded> out;
        for (const std::string& path : allPaths()) {
            Encoded e;
            e.file = readFile(fs::path(BROLVANE_IMAGES_DIR) / path);
            e.pixels = decodeOurs(e.file);
            out.emplace(path, std::move(e));
        }
        return out;
    }();
    return files;
}

const Decoded& picture(const std::string& name) {
    return generated().at("data/textures/" + name).pixels;
}

// Pixel (x, y), top row first.
const std::uint8_t* pixelAt(const Decoded& d, int x, int y) {
    return d.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                              static_cast<std::size_t>(x)) *
                                 static_cast<std::size_t>(d.channels);
}

int luma(const std::uint8_t* p) {
    return (p[0] + p[1] + p[2]) / 3;
}

bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

TEST(GeneratedImages, EveryNameOfBothListsIsMadeOnce) {
    const auto& list = textureListPaths();
    const auto& materials = materialTexturePaths();
    ASSERT_EQ(list.size(), 42u);
    ASSERT_EQ(materials.size(), 17u);
    EXPECT_EQ(list[15], list[0]);
    EXPECT_EQ(materials[6], materials[7]); // materials 7 and 8 share the chairs' file
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()).size(), 41u);
    const std::set<std::string> wanted = allPaths();
    EXPECT_EQ(wanted.size(), 41u + 16u);
    EXPECT_EQ(filesBelow(BROLVANE_IMAGES_DIR), wanted);
    EXPECT_EQ(entryName(list[41]), "data\\textures\\fire\\full20.tga");
    EXPECT_EQ(entryName(materials[0]), "data\\objects\\electric_chair\\Box05_L&T_0001.tga");
}

TEST(GeneratedImages, EveryFileDecodesToTheSamePixelsWithOurDecoderAndStb) {
    std::set<int> types;
    for (const auto& [path, encoded] : generated()) {
        SCOPED_TRACE(path);
        const Decoded stb = decodeStb(encoded.file);
        ASSERT_EQ(encoded.pixels.error, "");
        ASSERT_EQ(stb.error, "");
        EXPECT_EQ(encoded.pixels.width, stb.width);
        EXPECT_EQ(encoded.pixels.height, stb.height);
        EXPECT_EQ(encoded.pixels.channels, 3);
        EXPECT_EQ(stb.channels, 3);
        EXPECT_TRUE(encoded.pixels.pixels == stb.pixels);
        types.insert(encoded.file[2]);
    }
    EXPECT_EQ(types, (std::set<int>{2, 10}));
}

TEST(GeneratedImages, SidesArePowersOfTwoAndMaterialTexturesSquare) {
    for (const auto& [path, encoded] : generated()) {
        SCOPED_TRACE(path);
        const Decoded& d = encoded.pixels;
        EXPECT_TRUE(isPowerOfTwo(d.width) && d.width <= 1024);
        EXPECT_TRUE(isPowerOfTwo(d.height) && d.height <= 1024);
    }
    for (const MaterialTexture& texture : kMaterialTextures) {
        SCOPED_TRACE(texture.path);
        const Decoded& d = generated().at(texture.path).pixels;
        EXPECT_TRUE(d.width == 256 || d.width == 512);
        EXPECT_EQ(d.width, d.height);
        EXPECT_EQ(d.width, texture.size);
    }
}

// Where the picture must show through a multiply image, it is white; where it is framed, dark.
// Points are given in screen proportions, (0, 0) at the top left as the picture appears.
TEST(GeneratedImages, MultiplyImagesAreWhereThePictureShowsAndDarkAtTheirFrames) {
    struct Case {
        const char* name;
        float x, y;
        bool white; // else darker than a quarter
    };
    const Case cases[] = {
        {"electrocution.tga", 0.5f, 0.4f, true},
        {"electrocution.tga", 0.005f, 0.005f, false},
        {"gas.tga", 0.3f, 0.3f, true},
        {"injection.tga", 0.995f, 0.995f, false},
        {"overlay1.tga", 0.5f, 0.5f, true},
        {"overlay1.tga", 0.995f, 0.005f, false},
        {"greet2.tga", 0.5f, 0.5f, true},
        {"greet2.tga", 0.01f, 0.5f, false},
        {"marvuna_utekst.tga", 0.5f, 0.5f, true},
        {"marvuna_utekst.tga", 0.02f, 0.5f, false},
        {"intro1.tga", 0.5f, 0.3f, true},
        {"death_text.tga", 0.05f, 0.05f, true},
        {"brolvane.tga", 0.1f, 0.9f, true},
        {"credit_zt.tga", 0.5f, 0.2f, true},
        {"heart2.tga", 0.02f, 0.02f, true},
        {"greetz.tga", 0.5f, 0.995f, true},
        {"white.tga", 0.5f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.x) + ", " +
                     std::to_string(c.y));
        const Decoded& d = picture(c.name);
        const std::uint8_t* p = pixelAt(d, static_cast<int>(c.x * static_cast<float>(d.width)),
                                        static_cast<int>(c.y * static_cast<float>(d.height)));
        if (c.white) {
            EXPECT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255)
                << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        } else {
            EXPECT_LT(luma(p), 64);
        }
    }
}

// Rows (top first) of a picture that hold ink between the given columns and rows (shares of the
// width and height).
std::vector<int> inkedRows(const Decoded& d, float fromX, float toX, float fromY = 0,
                           float toY = 1) {
    std::vector<int> rows;
    for (int y = static_cast<int>(fromY * static_cast<float>(d.height));
         y < static_cast<int>(toY * static_cast<float>(d.height)); ++y)
        for (int x = static_cast<int>(fromX * static_cast<float>(d.width));
             x < static_cast<int>(toX * static_cast<float>(d.width)); ++x)
            if (luma(pixelAt(d, x, y)) < 100) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(GeneratedImages, TitlesAndCaptionsStandWhereTheyAreRead) {
    struct Case {
        const char* name;
        float top, bottom; // share of the height, from the top, that holds all the ink
    };
    // Inside the frames that some of them have.
    constexpr float kFrameTop = 0.11f, kFrameBottom = 0.89f;
    const Case cases[] = {
        {"electrocution.tga", 0.8f, 0.95f}, {"gas.tga", 0.8f, 0.95f},
        {"injection.tga", 0.8f, 0.95f},     {"intro1.tga", 0.7f, 0.9f},
        {"death_text.tga", 0.6f, 0.9f},     {"brolvane.tga", 0.35f, 0.6f},
        {"credit_pq.tga", 0.65f, 0.9f},     {"greet2.tga", 0.1f, 0.22f},
        {"marvuna.tga", 0.35f, 0.65f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded& d = picture(c.name);
        const std::vector<int> rows = inkedRows(d, 0.3f, 0.7f, kFrameTop, kFrameBottom);
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.front(), static_cast<int>(c.top * static_cast<float>(d.height)));
        EXPECT_LE(rows.back(), static_cast<int>(c.bottom * static_cast<float>(d.height)));
        // Anti-aliased letters: their edges take grey levels between ink and paper.
        int edges = 0;
        for (int y = rows.front(); y <= rows.back(); ++y)
            for (int x = d.width * 3 / 10; x < d.width * 7 / 10; ++x)
                edges += luma(pixelAt(d, x, y)) > 60 && luma(pixelAt(d, x, y)) < 200 ? 1 : 0;
        EXPECT_GT(edges, 100);
    }
}

// The greetings scene shows texture rows t from 1 - k * 0.11 down to 1 - (k + 1) * 0.11 as strip
// k; t is counted from the first row of the file, as the decoder hands it to OpenGL.
TEST(GeneratedImages, GreetingsLinesFallInsideTheirElevenPercentStrips) {
    const Decoded& d = picture("greetz.tga");
    const int h = d.height;
    const auto stripOf = [h](int topRow) {
        const float t = 1 - (static_cast<float>(topRow) + 0.5f) / static_cast<float>(h);
        return static_cast<int>(std::floor((1 - t) / kGreetingStripShare));
    };
    std::map<int, std::pair<int, int>> inkPerStrip; // strip -> first and last inked row
    for (int row : inkedRows(d, 0, 1)) {
        auto [it, fresh] = inkPerStrip.emplace(stripOf(row), std::make_pair(row, row));
        it->second.second = row;
    }
    ASSERT_EQ(inkPerStrip.size(), greetingLines().size());
    for (const auto& [strip, rows] : inkPerStrip) {
        SCOPED_TRACE(strip);
        EXPECT_LT(strip, kGreetingStripCount - 1) << "strip 9 stays white";
        const float stripTop = static_cast<float>(strip) * kGreetingStripShare * h;
        const float stripBottom = stripTop + kGreetingStripShare * h;
        EXPECT_GT(static_cast<float>(rows.first), stripTop + 0.1f * kGreetingStripShare * h);
        EXPECT_LT(static_cast<float>(rows.second), stripBottom - 0.1f * kGreetingStripShare * h);
    }
}

// Mean channel difference between column (or row) a and b of a picture.
double lineDifference(const Decoded& d, bool columns, int a, int b) {
    const int length = columns ? d.height : d.width;
    double sum = 0;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* p = columns ? pixelAt(d, a, i) : pixelAt(d, i, a);
        const std::uint8_t* q = columns ? pixelAt(d, b, i) : pixelAt(d, i, b);
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(p[c]) - int(q[c]));
    }
    return sum / (3.0 * length);
}

// Where the layouts promise a repeat, the last column (row) meets the first as smoothly as
// neighbouring columns (rows) meet.
TEST(GeneratedImages, RepeatingMaterialTexturesRepeatWithoutASeam) {
    for (const MaterialTexture& texture : kMaterialTextures)
        for (bool columns : {true, false}) {
            const AtlasRepeat repeat = texture.layout->repeat;
            if (!(columns ? repeat.alongU : repeat.alongV))
                continue;
            SCOPED_TRACE(std::string(texture.path) + (columns ? " along u" : " along v"));
            const Decoded& d = generated().at(texture.path).pixels;
            const int n = columns ? d.width : d.height;
            double neighbours = 0;
            for (int i = 0; i + 1 < n; ++i)
                neighbours += lineDifference(d, columns, i, i + 1);
            neighbours /= n - 1;
            EXPECT_LE(lineDifference(d, columns, n - 1, 0), 2 * neighbours + 1);
        }
}

// Mean brightness of the part of a picture between the given shares of width and height.
double meanLuma(const Decoded& d, float x0, float y0, float x1, float y1) {
    double sum = 0;
    int count = 0;
    for (int y = static_cast<int>(y0 * static_cast<float>(d.height));
         y < static_cast<int>(y1 * static_cast<float>(d.height)); ++y)
        for (int x = static_cast<int>(x0 * static_cast<float>(d.width));
             x < static_cast<int>(x1 * static_cast<float>(d.width)); ++x, ++count)
            sum += luma(pixelAt(d, x, y));
    return sum / count;
}

// The shading baked into the faces: every region of a texture that does not repeat is darker
// in its corners than in its middle.
TEST(GeneratedImages, MaterialFacesAreDarkerInTheirCorners) {
    for (const MaterialTexture& texture : kMaterialTextures) {
        const AtlasRepeat repeat = texture.layout->repeat;
        if (repeat.alongU || repeat.alongV)
            continue;
        const Decoded& d = generated().at(texture.path).pixels;
        for (const AtlasRegion& region : texture.layout->regions) {
            // As the picture appears: u across, its top row at v 1.
            const float x0 = region.u0, x1 = region.u1, y0 = 1 - region.v1, y1 = 1 - region.v0;
            SCOPED_TRACE(std::string(texture.path) + " from " + std::to_string(x0) + ", " +
                         std::to_string(y0));
            const float w = (x1 - x0) * 0.06f, h = (y1 - y0) * 0.06f;
            const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
            const double corner = meanLuma(d, x0, y0, x0 + w, y0 + h);
            const double middle = meanLuma(d, mx - 2 * w, my - 2 * h, mx + 2 * w, my + 2 * h);
            EXPECT_LT(corner, 0.6 * middle);
        }
    }
}

double meanDifference(const Decoded& a, const Decoded& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / static_cast<double>(a.pixels.size());
}

TEST(GeneratedImages, FireLoopsWithoutAJumpFromFrame19ToFrame0) {
    std::vector<const Decoded*> frames;
    for (int i = 0; i <= kFireLoopFrames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "fire/full%02d.tga", i);
        frames.push_back(&picture(name));
    }
    double largest = 0, smallest = 1e9;
    for (int i = 0; i + 1 < kFireLoopFrames; ++i) {
        const double d = meanDifference(*frames[i], *frames[i + 1]);
        largest = std::max(largest, d);
        smallest = std::min(smallest, d);
    }
    EXPECT_GT(smallest, 2.0) << "the fire moves from frame to frame";
    EXPECT_LE(meanDifference(*frames[kFireLoopFrames - 1], *frames[0]), largest);
    EXPECT_GT(meanDifference(*frames[0], *frames[kFireLoopFrames / 2]), smallest)
        << "the loop is not a single still";
    // The flames burn brightest at the bottom and still glow at the top, where the greetings
    // heading is multiplied over them and must stay readable.
    for (const Decoded* f : frames) {
        const double top = meanLuma(*f, 0, 0, 1, 0.25f);
        EXPECT_GT(meanLuma(*f, 0, 0.75f, 1, 1), top + 40);
        EXPECT_GT(top, 25);
    }
}

TEST(GeneratedImages, GrainSitsAroundMidGreyAndTheHeartIsRed) {
    const Decoded& noise = picture("noise.tga");
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < noise.pixels.size(); i += 3) {
        sum += noise.pixels[i];
        squares += double(noise.pixels[i]) * noise.pixels[i];
    }
    const double n = static_cast<double>(noise.pixels.size() / 3);
    const double mean = sum / n, deviation = std::sqrt(squares / n - mean * mean);
    EXPECT_NEAR(mean, 128, 8);
    EXPECT_GT(deviation, 20);
    EXPECT_LT(deviation, 60);

    const Decoded& heart = picture("heart2.tga");
    const std::uint8_t* centre = pixelAt(heart, heart.width / 2, heart.height / 2);
    EXPECT_GT(centre[0], 120);
    EXPECT_LT(centre[1], 40);
    EXPECT_LT(centre[2], 40);
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// A second run of the command writes the same bytes as the build's run; the contact sheet command
// reads them all.
TEST(GeneratedImages, TwoRunsOfTheCommandWriteIdenticalFiles) {
    const fs::path tool = fs::path(BROLVANE_BINARY_DIR) / "bin" / "gen-images";
    const fs::path base =
        fs::temp_directory_path() / ("brolvane-images-" + std::to_string(::getpid()));
    fs::remove_all(base);
    ASSERT_EQ(run(shellQuoted(tool.string()) + " " + shellQuoted(base.string())), 0);
    EXPECT_EQ(filesBelow(base), allPaths());
    for (const auto& [path, encoded] : generated()) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(readFile(base / path) == encoded.file);
    }

    const std::string sheet = shellQuoted((base / "sheet.png").string());
    const std::string command = shellQuoted(tool.string());
    ASSERT_EQ(run(command + " --contact-sheet " + sheet + " " + shellQuoted(BROLVANE_IMAGES_DIR)),
              0);
    EXPECT_GT(fs::file_size(base / "sheet.png"), 10000u);
    EXPECT_NE(run(command + " --contact-sheet " + sheet + " " +
                  shellQuoted((base / "none").string()) + " 2>/dev/null"),
              0);
    EXPECT_NE(run(command + " 2>/dev/null"), 0);
    fs::remove_all(base);
}

} // namespace
