#include "music/CallbackClock.h"

#include "music/MusicSong.h"

std::int64_t callbackHeardNs(std::int64_t, int) {
    return steadyNowNs();
}
