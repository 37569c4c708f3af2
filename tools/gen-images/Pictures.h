// The pictures of the demo's texture list: multiply images (white keeps the picture, black
// blackens it), the grain, the flash, the heart, the greetings strips and the fire frames.
#pragma once

#include "tools/gen-images/Image.h"

#include <string>
#include <vector>

// Height of one greetings strip as a share of the image height; the greetings scene steps its
// texture coordinates by exactly this.
constexpr float kGreetingStripShare = 0.11f;
constexpr int kGreetingStripCount = 10; // strips 0 to 8 hold names, strip 9 stays white

// The invented groups greeted, one line per strip.
const std::vector<std::string>& greetingLines();

Image makeKalvex();
Image makeNoise();
Image makeTitle(const std::string& title); // electrocution, gas, injection
Image makeWhite();
Image makeGreetFrame();
Image makeHeart();
Image makeGreetings();
Image makeCaption(const std::vector<std::string>& lines); // the gear scenes' captions
Image makeFilmOverlay();
Image makeIntroName();
Image makeIntroPresents();
Image makeMarvuna(bool withWord);
Image makeCredit(const std::string& role, const std::string& name);
// The program's icon, size x size: the heart with a "b" on dark ground.
Image makeIcon(int size);
