// A file read through a buffer of its own, for the archive reader: headers come
// in small pieces and the walk over them seeks back and forth, which stdio
// turns into a system call for nearly every step. A seek that lands within the
// bytes buffered costs none, the position is known without asking the system,
// and reads of a buffer's size or more go straight to the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class BufferedFile {
public:
    // Opens `path` for reading at position 0; false when it cannot.
    bool open(const char* path);
    void close();
    bool isOpen() const { return file != nullptr; }

    // The file's size, or -1 when a seek cannot find its end (a pipe).
    std::int64_t size();
    // Up to `count` bytes from the position on: fewer at the end of the file or
    // after a read error.
    std::size_t read(void* target, std::size_t count);
    // False for a negative position, which leaves the position as it was; past
    // the end, reads give nothing.
    bool seek(std::int64_t position);
    std::int64_t tell() const { return bufferStart + static_cast<std::int64_t>(at); }

private:
    static constexpr std::size_t kBufferSize = 4096;
    struct Closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };

    // Reads at the file position `position`, seeking there first if the stream is elsewhere.
    std::size_t readAt(std::int64_t position, void* target, std::size_t count);

    std::unique_ptr<std::FILE, Closer> file;
    std::array<std::uint8_t, kBufferSize> buffer{};
    std::int64_t bufferStart = 0; // the file position of buffer[0]
    std::size_t filled = 0;
    std::size_t at = 0;
    std::int64_t streamPosition = 0; // where the stream stands, or -1 when unknown
};
