// pack-data [--solid] STAGING ARCHIVE: packs every file below STAGING into a RAR 2.0 archive,
// compressed, under its path relative to STAGING with backslashes ("data\textures\noise.tga"),
// in name order, so the same files always give the same archive.
#include "tools/lib/rarwriter/RarWriter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct StagedFile {
    std::string entryName;
    std::filesystem::path path;
};

std::string entryNameOf(const std::filesystem::path& relative) {
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// The extractor finds an entry ignoring letter case and taking "\", "/" and "_" as one character;
// two names that are one under that rule would hide each other.
std::string matchKey(std::string_view name) {
    std::string key;
    for (const char c : name)
        key += (c == '/' || c == '_')
                   ? '\\'
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::vector<StagedFile> stagedFiles(const std::filesystem::path& staging) {
    std::vector<StagedFile> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(staging))
        if (item.is_regular_file())
            files.push_back({entryNameOf(item.path().lexically_relative(staging)), item.path()});
    std::sort(files.begin(), files.end(),
              [](const StagedFile& a, const StagedFile& b) { return a.entryName < b.entryName; });
    std::set<std::string> keys;
    for (const StagedFile& file : files)
        if (!keys.insert(matchKey(file.entryName)).second)
            throw std::runtime_error("two files share the entry name " + file.entryName);
    return files;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool solid = !args.empty() && args.front() == "--solid";
    if (solid)
        args.erase(args.begin());
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: pack-data [--solid] STAGING ARCHIVE\n");
        return 2;
    }
    try {
        const std::vector<StagedFile> files = stagedFiles(args[0]);
        if (files.empty())
            throw std::runtime_error("nothing to pack in " + args[0]);
        RarArchiveOptions options;
        options.solid = solid;
        RarWriter writer(options);
        for (const StagedFile& file : files)
            writer.add(file.entryName, readFile(file.path));
        writer.writeFile(args[1]);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack-data: %s\n", e.what());
        return 1;
    }
}
