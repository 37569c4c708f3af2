// Where the wave-out device is in the song it plays, by the device's own
// count of played samples: what the note flags must follow.
#pragma once

#include <cstdint>
#include <optional>

// The song frame being played now (negative before the song's first frame
// is heard); none without an open device or when it gives no position.
std::optional<std::int64_t> waveOutHeardFrame();
