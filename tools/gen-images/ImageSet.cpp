/*
 * Builds the pictures in memory, each paired with its output path and compression, and then writes
 * them as TGA files. The two path lists are made apart from the pictures: they keep the order and
 * the repeats of the demo's own lists, while makeImageFiles makes a repeated picture once. A
 * picture that is renamed or added must therefore be changed both in textureListPaths and in
 * makeImageFiles. Nothing touches the disk before writeImageFiles.
 */
#include "tools/gen-images/ImageSet.h"

#include "tools/gen-images/Fire.h"
#include "tools/gen-images/MaterialTextures.h"
#include "tools/gen-images/Pictures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kTextureDir = "data/textures/";
// One more than the fire's loop of 20, so the last frame, number 20, shows the same picture as
// frame 0.
constexpr int kFireFrameCount = 21;
constexpr int kFireSize = 256;

std::string firePath(int frame) {
    char name[32];
    // Two digits with a leading zero: frame 3 gives fire/full03.tga.
    std::snprintf(name, sizeof name, "fire/full%02d.tga", frame);
    return std::string(kTextureDir) + name;
}

// Takes the image by value and moves it on, so a freshly made picture reaches the list without
// copying its pixels.
void addPicture(std::vector<ImageFile>& files, const char* name, Image image,
                TgaCompression compression = TgaCompression::RunLength) {
    files.push_back({std::string(kTextureDir) + name, std::move(image), compression});
}

} // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The 21 names come first, at entries 0 to 20, and the fire frames follow at 21 to 41.
const std::vector<std::string>& textureListPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        for (const char* name :
             {"kalvex.tga",    "noise.tga",          "electrocution.tga", "gas.tga",
              "injection.tga", "white.tga",          "greet2.tga",        "heart2.tga",
              "greetz.tga",    "intro1.tga",         "intro2.tga",        "death_text.tga",
              "overlay1.tga",  "brolvane.tga",       "presents.tga",      "kalvex.tga",
              "marvuna.tga",   "marvuna_utekst.tga", "credit_pq.tga",     "credit_fendraso.tga",
              "credit_zt.tga"})
            list.push_back(std::string(kTextureDir) + name);
        for (int frame = 0; frame < kFireFrameCount; ++frame)
            list.push_back(firePath(frame));
        return list;
    }();
    return paths;
}

const std::vector<std::string>& materialTexturePaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list;
        for (const MaterialTexture& texture : kMaterialTextures) {
            list.emplace_back(texture.path);
            // One row of the material table serves two materials, so its path goes in twice, side
            // by side. If the file is renamed in the table and not here, the second entry is lost
            // and all later materials move up by one.
            if (list.back().ends_with("Cylinder05_L&T_0000.tga"))
                list.emplace_back(texture.path); // the second chair material
        }
        return list;
    }();
    return paths;
}

std::vector<ImageFile> makeImageFiles() {
    using enum TgaCompression;
    std::vector<ImageFile> files;
    addPicture(files, "kalvex.tga", makeKalvex());
    addPicture(files, "noise.tga", makeNoise(), Uncompressed);
    addPicture(files, "electrocution.tga", makeTitle("ELECTROCUTION"));
    addPicture(files, "gas.tga", makeTitle("GAS CHAMBER"));
    addPicture(files, "injection.tga", makeTitle("LETHAL INJECTION"));
    addPicture(files, "white.tga", makeWhite());
    addPicture(files, "greet2.tga", makeGreetFrame());
    addPicture(files, "heart2.tga", makeHeart());
    addPicture(files, "greetz.tga", makeGreetings());
    addPicture(files, "intro1.tga", makeCaption({"The state still kills."}));
    addPicture(files, "intro2.tga", makeCaption({"By law. In your name."}));
    addPicture(files, "death_text.tga",
               makeCaption({"Three ways to die:", "electrocution, gas, lethal injection"}));
    addPicture(files, "overlay1.tga", makeFilmOverlay());
    addPicture(files, "brolvane.tga", makeIntroName());
    addPicture(files, "presents.tga", makeIntroPresents());
    addPicture(files, "marvuna.tga", makeMarvuna(true));
    addPicture(files, "marvuna_utekst.tga", makeMarvuna(false));
    addPicture(files, "credit_pq.tga", makeCredit("code", "pq"));
    addPicture(files, "credit_fendraso.tga", makeCredit("music", "fendraso"));
    addPicture(files, "credit_zt.tga", makeCredit("graphics", "zt"));
    // All frames come from one run, since each step of the fire builds on the one before. The loop
    // below then moves them out, leaving the vector's images empty.
    std::vector<Image> fire = simulateFire(kFireSize, kFireFrameCount);
    for (int frame = 0; frame < kFireFrameCount; ++frame)
        files.push_back(
            {firePath(frame), std::move(fire[static_cast<std::size_t>(frame)]), Uncompressed});
    // One file for each table row, so the path that materialTexturePaths doubles is made once
    // here.
    for (const MaterialTexture& texture : kMaterialTextures)
        files.push_back({texture.path, texture.make(texture.size), Uncompressed});
    return files;
}

// Works on a copy: data/textures/white.tga becomes data\textures\white.tga, and the path used for
// the disk keeps its slashes.
std::string entryName(const std::string& path) {
    std::string name = path;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Stops at the first failure; files written before it stay on disk. error may be null if the
// caller does not want the message.
bool writeImageFiles(const std::string& outDir, const std::vector<ImageFile>& files,
                     std::string* error) {
    for (const ImageFile& file : files) {
        const std::filesystem::path path = std::filesystem::path(outDir) / file.path;
        // With an error code, create_directories reports failure without throwing, and a folder
        // that already exists is no error.
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            if (error)
                *error = "cannot make the folder " + path.parent_path().string();
            return false;
        }
        // Converted one file at a time, so just one 8-bit copy is held beside the floating-point
        // images.
        const std::vector<std::uint8_t> bytes = file.image.toBytes();
        if (!writeTga(path.string(), file.image.width(), file.image.height(), 3, bytes,
                      file.compression, error))
            return false;
    }
    return true;
}
