/*
 * Serves reads from a 4096-byte window over the file and refills it when it runs out. Seeking just
 * moves the window's bookkeeping; the stream itself moves later, in readAt, when bytes are needed.
 * The position is bufferStart + at, so those two change together, and at stays within filled.
 */
#include "demo_engine/io/BufferedFile.h"

#include <algorithm>
#include <cstring>
#include <sys/types.h>

bool BufferedFile::open(const char* path) {
    file.reset(std::fopen(path, "rb"));
    if (!file)
        return false;
    // The buffer here is the only one; stdio's would copy every byte once more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    bufferStart = 0;
    filled = at = 0;
    streamPosition = 0;
    return true;
}

void BufferedFile::close() {
    file.reset();
}

std::int64_t BufferedFile::size() {
    // The stream is about to leave its known place, so the next readAt has to seek; the buffer and
    // the caller's position stay valid.
    streamPosition = -1;
    if (fseeko(file.get(), 0, SEEK_END) != 0)
        return -1;
    return ftello(file.get());
}

std::size_t BufferedFile::readAt(std::int64_t position, void* target, std::size_t count) {
    if (position != streamPosition &&
        fseeko(file.get(), static_cast<off_t>(position), SEEK_SET) != 0) {
        streamPosition = -1;
        return 0;
    }
    const std::size_t got = std::fread(target, 1, count, file.get());
    // After a short read the place is marked unknown, which makes the next read seek again.
    streamPosition = got == count ? position + static_cast<std::int64_t>(got) : -1;
    return got;
}

std::size_t BufferedFile::read(void* target, std::size_t count) {
    if (count == 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(target);
    const std::size_t buffered = std::min(count, filled - at);
    std::memcpy(out, buffer.data() + at, buffered);
    at += buffered;
    if (buffered == count)
        return count;
    const std::int64_t position = tell();
    const std::size_t wanted = count - buffered;
    if (wanted >= kBufferSize) {
        const std::size_t got = readAt(position, out + buffered, wanted);
        // With 96 bytes buffered, a read of 5000 takes those and fetches 4904 directly, leaving an
        // empty window just behind them.
        bufferStart = position + static_cast<std::int64_t>(got);
        filled = at = 0;
        return buffered + got;
    }
    bufferStart = position;
    filled = readAt(position, buffer.data(), kBufferSize);
    at = std::min(wanted, filled);
    std::memcpy(out + buffered, buffer.data(), at);
    return buffered + at;
}

bool BufferedFile::seek(std::int64_t position) {
    if (position < 0)
        return false;
    // The end of the window counts as inside: at then equals filled and the next read refills from
    // there.
    if (position >= bufferStart && position <= bufferStart + static_cast<std::int64_t>(filled)) {
        at = static_cast<std::size_t>(position - bufferStart);
        return true;
    }
    bufferStart = position;
    filled = at = 0;
    return true;
}
