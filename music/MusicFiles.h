// The music kit's file callbacks on plain buffered file streams. The demo and
// every tool hand these same five to musickit::setFileCallbacks.
#pragma once

#include <cstdint>

void* musicOpen(const char* name);
void musicClose(void* handle);
std::int32_t musicRead(void* buffer, std::int32_t count, void* handle);
std::int32_t musicSeek(void* handle, std::int32_t offset, std::int8_t origin);
std::int32_t musicTell(void* handle);

// Sets the five callbacks above; what a tool does before loading a song by path.
void useMusicFiles();
