/*
 * Wraps C streams for the music kit: the opaque handle is the FILE pointer that fopen returned,
 * and it stays valid until musicClose. Null handles and arguments out of range get a failure value
 * here and do not reach the C library.
 */
#include "music/MusicFiles.h"

#include "music/MusicKit.h"

#include <cstdio>
#include <limits>

namespace {

std::FILE* stream(void* handle) {
    return static_cast<std::FILE*>(handle);
}

} // namespace

void* musicOpen(const char* name) {
    return name ? std::fopen(name, "rb") : nullptr;
}

void musicClose(void* handle) {
    if (handle)
        std::fclose(stream(handle));
}

std::int32_t musicRead(void* buffer, std::int32_t count, void* handle) {
    if (!handle || !buffer || count <= 0)
        return 0;
    return static_cast<std::int32_t>(
        std::fread(buffer, 1, static_cast<std::size_t>(count), stream(handle)));
}

std::int32_t musicSeek(void* handle, std::int32_t offset, std::int8_t origin) {
    // Indexed by origin, hence the range check before use: 0 is the start, 1 the current position,
    // 2 the end.
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!handle || origin < 0 || origin > 2)
        return -1;
    return std::fseek(stream(handle), offset, kWhence[origin]) == 0 ? 0 : -1;
}

std::int32_t musicTell(void* handle) {
    if (!handle)
        return -1;
    const long position = std::ftell(stream(handle));
    // A long can be wider than 32 bits, so a larger position is refused, not cut short.
    if (position < 0 || position > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(position);
}

void useMusicFiles() {
    musickit::setFileCallbacks(musicOpen, musicClose, musicRead, musicSeek, musicTell);
}
