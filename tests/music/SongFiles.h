// Real XM songs that no one here wrote, from Debian game data packages that
// the test setup installs.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

struct SongFile {
    const char* package;
    const char* path;
};

inline void PrintTo(const SongFile& song, std::ostream* out) {
    *out << song.path;
}

inline constexpr std::array<SongFile, 2> kSongFiles{{
    {"ceferino-data", "/usr/share/games/ceferino/music/menu.xm"},
    {"criticalmass-data", "/usr/share/games/criticalmass/lg-criti.xm"},
}};

inline std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
