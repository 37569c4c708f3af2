// The classic demo fire: a heat field fed at the bottom, rising and cooling, through a
// black - dark red - orange - yellow - white palette.
#pragma once

#include "tools/gen-images/Image.h"

#include <vector>

constexpr int kFireLoopFrames = 20;

// frameCount frames of size x size. The feed and the cooling repeat every fireLoopFrames frames
// and every cell only remembers as many steps as the field is high, so once warmed up the
// simulation runs in an exact loop: frame fireLoopFrames equals frame 0.
std::vector<Image> simulateFire(int size, int frameCount);
