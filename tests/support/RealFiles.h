// Files of other programs, installed from Debian packages for the tests.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace realfiles {

// Every file under the folders whose extension is the given one, in any
// letter case, sorted by path.
inline std::vector<std::filesystem::path> find(const std::vector<std::string>& folders,
                                               const std::string& lowerExtension) {
    std::vector<std::filesystem::path> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            std::string extension = entry.path().extension().string();
            for (char& c : extension)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (entry.is_regular_file() && extension == lowerExtension)
                found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

inline std::vector<std::uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the packages of scripts/packages/test-gfx.txt put their files.
inline const std::vector<std::string> kTgaFolders = {
    "/usr/libexec/installed-tests/gdk-pixbuf/test-images", // gdk-pixbuf-tests
    "/usr/share/games/gl-117",                             // gl-117-data
    "/usr/share/assimp/models",                            // assimp-testmodels
};
inline const std::vector<std::string> k3dsFolders = {
    "/usr/share/games/gl-117/models", // gl-117-data
    "/usr/share/assimp/models",       // assimp-testmodels
};

} // namespace realfiles
