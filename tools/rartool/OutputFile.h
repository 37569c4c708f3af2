// A file written under a temporary name in its own folder and given its name only when it is
// complete: a failed write (a full disk, a file size limit) never leaves a truncated file
// under that name, and the temporary file goes again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

class OutputFile {
public:
    // Throws std::runtime_error when the temporary file cannot be made.
    explicit OutputFile(std::filesystem::path target);
    // Removes the temporary file unless it was committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Throw std::runtime_error when the bytes cannot be written.
    void write(std::span<const std::uint8_t> bytes);
    // Writes out and closes the file; it can then be read under temporaryPath().
    void close();
    // Gives the closed file its name, over any file of that name.
    void commit();

    const std::filesystem::path& temporaryPath() const { return temporary; }

private:
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::ofstream file;
    bool committed = false;
};
