// "hell upon us": the demo's song, composed to the scene timeline.
#pragma once

#include "tools/gen-song/XmWriter.h"

inline constexpr int kSongChannels = 8;
inline constexpr int kSongSpeed = 6;
inline constexpr int kSongBpm = 120;
inline constexpr double kSecondsPerRow = 2.5 * kSongSpeed / kSongBpm; // 0.125

XmModule composeHellUponUs();
