// gen-models OUTDIR: writes the demo's five 3DS files below OUTDIR (data/objects/...).
#include "tools/gen-models/Models.h"
#include "tools/gen-models/ThreeDsWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-models OUTDIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const ModelFile& model : demoModels()) {
        const std::filesystem::path path = root / model.path;
        std::error_code error;
        // The error is not examined here: if the folder is missing, opening the file fails and the
        // test after close() reports it.
        std::filesystem::create_directories(path.parent_path(), error);
        const std::vector<std::uint8_t> bytes = writeThreeDs(model);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes what is still buffered, so the test below also catches a write that
        // fails late, such as on a full disk.
        out.close();
        if (!out) {
            std::fprintf(stderr, "gen-models: cannot write %s\n", path.string().c_str());
            // Stops at the first failure; files written before it stay in place.
            return 1;
        }
    }
    return 0;
}
