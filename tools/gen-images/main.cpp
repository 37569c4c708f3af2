// gen-images OUTDIR                    writes every image file of the demo below OUTDIR
// gen-images --contact-sheet OUT.png DIR  lays every TGA below DIR into one PNG with its name
#include "tools/gen-images/ContactSheet.h"
#include "tools/gen-images/ImageSet.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: gen-images OUTDIR\n"
                         "       gen-images --contact-sheet OUT.png DIR\n");
    return 2;
}

int report(bool ok, const std::string& error) {
    if (ok)
        return 0;
    std::fprintf(stderr, "gen-images: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    try {
        if (argc == 4 && std::strcmp(argv[1], "--contact-sheet") == 0)
            return report(makeContactSheet(argv[3], argv[2], &error), error);
        if (argc != 2 || argv[1][0] == '-')
            return usage();
        return report(writeImageFiles(argv[1], makeImageFiles(), &error), error);
    } catch (const std::exception& e) {
        return report(false, e.what());
    }
}
