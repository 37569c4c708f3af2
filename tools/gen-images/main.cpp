// gen-images OUTDIR                    writes every image file of the demo below OUTDIR
// gen-images --contact-sheet OUT.png DIR  lays every TGA below DIR into one PNG with its name
// gen-images --icon SIZE OUT.png          writes the program's icon as a PNG of SIZE x SIZE
#include "tools/gen-images/ContactSheet.h"
#include "tools/gen-images/ImageSet.h"
#include "tools/gen-images/Pictures.h"
#include "tools/lib/common/PngWriter.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fprintf(stderr, "usage: gen-images OUTDIR\n"
                         "       gen-images --contact-sheet OUT.png DIR\n"
                         "       gen-images --icon SIZE OUT.png\n");
    return 2;
}

int report(bool ok, const std::string& error) {
    if (ok)
        return 0;
    std::fprintf(stderr, "gen-images: %s\n", error.c_str());
    return 1;
}

constexpr int kMaxIconSize = 1024;

int writeIcon(std::string_view sizeText, const char* path) {
    int size = 0;
    const auto [end, error] =
        std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (error != std::errc() || end != sizeText.data() + sizeText.size() || size < 16 ||
        size > kMaxIconSize)
        return usage();
    std::string why;
    const Image icon = makeIcon(size);
    return report(writePng(path, size, size, 3, icon.toBytes(), &why), why);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    try {
        if (argc == 4 && std::strcmp(argv[1], "--contact-sheet") == 0)
            return report(makeContactSheet(argv[3], argv[2], &error), error);
        if (argc == 4 && std::strcmp(argv[1], "--icon") == 0)
            return writeIcon(argv[2], argv[3]);
        if (argc != 2 || argv[1][0] == '-')
            return usage();
        return report(writeImageFiles(argv[1], makeImageFiles(), &error), error);
    } catch (const std::exception& e) {
        return report(false, e.what());
    }
}
