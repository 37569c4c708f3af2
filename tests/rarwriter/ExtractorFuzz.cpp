// libFuzzer target: a whole archive handed to the extractor, which is asked for the entries
// of the seed archives. The input lives in an anonymous memory file, since the extractor
// reads archives by path.
#include "demo_engine/io/rarextract.h"
#include "tests/rarwriter/FuzzSeeds.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("rarw-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    for (const char* name : {"a", "b", "c"}) {
        FileBlock block;
        std::uint32_t length = 0;
        rar_extract_to_memory(block, length, name, path.c_str(), kFuzzPassword);
    }
    return 0;
}
