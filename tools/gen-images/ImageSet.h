// Every image file the demo loads, made in memory and written below an output folder.
#pragma once

#include "tools/gen-images/Image.h"
#include "tools/lib/common/TgaWriter.h"

#include <string>
#include <vector>

struct ImageFile {
    std::string path; // below the output folder, '/' between folders
    Image image;
    TgaCompression compression;
};

// The 42 names of the demo's texture list in list order, '/' between folders (entry 15 names
// the file of entry 0 again).
const std::vector<std::string>& textureListPaths();

// The material texture files in material order (materials 1 to 12 and 14 to 18; 7 and 8 name
// the same file), '/' between folders.
const std::vector<std::string>& materialTexturePaths();

// Each distinct file once: the pictures of the texture list, then the material textures.
std::vector<ImageFile> makeImageFiles();

// The archive entry name of a path: backslashes between folders.
std::string entryName(const std::string& path);

// Writes each file as TGA below outDir, making the folders. False and error when it cannot.
bool writeImageFiles(const std::string& outDir, const std::vector<ImageFile>& files,
                     std::string* error);
