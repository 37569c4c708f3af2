// Writes a model as a 3DS chunk file: materials with their texture map names, then every object
// as a triangle mesh (vertices, texture coordinates, faces with their material group) or a light.
#pragma once

#include "tools/gen-models/Geometry.h"

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> writeThreeDs(const ModelFile& file);
