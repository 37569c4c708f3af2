// Test helpers: archives written to a scratch file and entries read back through the extractor.
#pragma once

#include "tests/rarwriter/SampleData.h"

#include <filesystem>
#include <optional>
#include <string>

// A scratch file that is removed again with the object.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& label);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return scratchPath; }
    void write(const Bytes& bytes) const;

private:
    std::filesystem::path scratchPath;
};

// The entry's bytes, or nothing when the extractor fails.
std::optional<Bytes> extractEntry(const std::filesystem::path& archive, const std::string& name,
                                  const std::string& password = "");
