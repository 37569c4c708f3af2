// gen-song [OUTPUT]: writes the demo's song (default "hell_upon_us.xm").
#include "tools/gen-song/HellUponUs.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: gen-song [OUTPUT.xm]\n");
        return 2;
    }
    const std::string path = argc == 2 ? argv[1] : "hell_upon_us.xm";
    try {
        // The whole module is built before the file is opened, so a failed composition or check
        // leaves an existing output untouched.
        const auto bytes = writeXm(composeHellUponUs());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so the test comes after it: a failed open, write or
        // flush all show in the stream's state.
        out.close();
        if (!out) {
            std::fprintf(stderr, "gen-song: cannot write %s\n", path.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-song: %s\n", e.what());
        return 1;
    }
    return 0;
}
