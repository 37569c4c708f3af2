#include "tests/rarwriter/RealCorpus.h"

#include "tests/support/RealFiles.h"

#include <algorithm>

namespace {

struct Kind {
    const char* name;
    std::vector<std::string> folders;
    const char* extension; // lower case; "" for files without one
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> list = {
        {"text", {"/usr/share/games/fortunes"}, ""}, // fortunes (the .dat files are indexes)
        {"tga", realfiles::kTgaFolders, ".tga"},
        {"3ds", realfiles::k3dsFolders, ".3ds"},
        {"sound",
         {"/usr/share/sounds/alsa",            // alsa-utils
          "/usr/share/sounds/sound-icons",     // sound-icons
          "/usr/share/games/gl-117/sounds",    // gl-117-data
          "/usr/share/games/ceferino/sounds"}, // ceferino-data
         ".wav"},
        {"sound", {"/usr/share/sounds/sf2"}, ".sf2"}, // timgm6mb-soundfont
    };
    return list;
}

std::string entryName(const std::filesystem::path& path) {
    std::string name = path.relative_path().string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace

std::vector<CorpusEntry> realCorpus() {
    std::vector<CorpusEntry> entries;
    for (const Kind& kind : kinds())
        for (const auto& path : realfiles::find(kind.folders, kind.extension))
            // A link is another name of a file found already (the sound font's "default-GM").
            if (!std::filesystem::is_symlink(path))
                entries.push_back({entryName(path), kind.name, realfiles::read(path)});
    return entries;
}
