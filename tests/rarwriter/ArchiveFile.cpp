/*
 * Writes an archive's bytes to a temporary file and reads single entries back through the
 * extractor, which takes a path and not a buffer, so the scratch object must outlive the
 * extraction.
 */
#include "tests/rarwriter/ArchiveFile.h"

#include "demo_engine/io/rarextract.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

// The process id keeps parallel runs apart; objects alive together in one process need different
// labels.
ScratchFile::ScratchFile(const std::string& label)
    : scratchPath(std::filesystem::temp_directory_path() /
                  ("rarw-" + std::to_string(::getpid()) + "-" + label + ".rar")) {}

ScratchFile::~ScratchFile() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::filesystem::remove(scratchPath, ignored);
}

void ScratchFile::write(const Bytes& bytes) const {
    std::ofstream file(scratchPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + scratchPath.string());
    }
}

std::optional<Bytes> extractEntry(const std::filesystem::path& archive, const std::string& name,
                                  const std::string& password) {
    FileBlock data;
    std::uint32_t size = 0;
    if (rar_extract_to_memory(data, size, name.c_str(), archive.string().c_str(),
                              password.c_str()) == 0) {
        return std::nullopt;
    }
    // An entry of size 0 gives empty Bytes, distinct from the nullopt of a failure.
    return Bytes(data.get(), data.get() + size);
}
