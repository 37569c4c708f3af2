// One PNG that shows every TGA file below a folder, each with its name, as the demo shows it.
#pragma once

#include <string>

// Decodes every .tga below dir with the demo's own TgaDecoder and lays them out in name order:
// images of 2:1 sides are full-screen pictures and are stretched to 4:3 as on the screen, the
// others keep their shape. False and error when a file does not decode or the PNG cannot be
// written.
bool makeContactSheet(const std::string& dir, const std::string& pngPath, std::string* error);
