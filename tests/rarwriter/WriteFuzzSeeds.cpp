// Writes the seed corpus of the extractor's fuzz target: rarw_fuzz_seeds FOLDER
#include "tests/rarwriter/FuzzSeeds.h"

#include <filesystem>
#include <fstream>
#include <iostream>

// Returns 2 for a wrong call and 1 at the first file that cannot be written; files written before
// it stay.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: rarw_fuzz_seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // This overload does not throw, and the error is not looked at: a folder that could not be
    // made shows when the first file fails to open.
    std::filesystem::create_directories(folder, error);
    for (const auto& [name, bytes] : fuzzSeedArchives()) {
        std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "rarw_fuzz_seeds: cannot write " << (folder / name) << "\n";
            return 1;
        }
    }
    return 0;
}
