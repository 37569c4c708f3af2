// One run of a program that extracts one entry: the debug log is opened at
// the first extraction of a run, so its tests need runs of their own.
// Usage: rar_log_probe FOLDER ARCHIVE ENTRY [PASSWORD]
#include "demo_engine/io/rarextract.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

int main(int argc, char** argv) {
    std::error_code error;
    if (argc < 4 || (std::filesystem::current_path(argv[1], error), error))
        return 2;
    // A run that waits on a planted file fails instead of hanging.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(3);
    }).detach();
    FileBlock data;
    std::uint32_t size = 0;
    const bool ok = rar_extract_to_memory(data, size, argv[3], argv[2], argc > 4 ? argv[4] : "");
    std::printf("%s %u\n", ok ? "extracted" : "failed", size);
    return ok ? 0 : 1;
}
