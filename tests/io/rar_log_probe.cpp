// One run of a program that extracts one entry: the debug log is opened at
// the first extraction of a run, so its tests need runs of their own.
// Usage: rar_log_probe FOLDER ARCHIVE ENTRY [PASSWORD]
#include "demo_engine/io/rarextract.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4 || ::chdir(argv[1]) != 0)
        return 2;
    ::alarm(60); // a run that waits on a planted file fails instead of hanging
    FileBlock data;
    std::uint32_t size = 0;
    const bool ok = rar_extract_to_memory(data, size, argv[3], argv[2], argc > 4 ? argv[4] : "");
    std::printf("%s %u\n", ok ? "extracted" : "failed", size);
    return ok ? 0 : 1;
}
