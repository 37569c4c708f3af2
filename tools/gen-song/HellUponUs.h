// "hell upon us": the demo's song, composed to the scene timeline.
#pragma once

#include "tools/gen-song/XmWriter.h"

inline constexpr int songChannels = 8;
inline constexpr int songSpeed = 6;
inline constexpr int songBpm = 120;
inline constexpr double secondsPerRow = 2.5 * songSpeed / songBpm; // 0.125

XmModule composeHellUponUs();
