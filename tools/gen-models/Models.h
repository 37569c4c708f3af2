// The demo's five model files: the gear and the three rooms, z up, each room's subject standing
// at the origin on z = 0, sized for the cameras of the execution scenes.
#pragma once

#include "tools/gen-models/Geometry.h"

#include <vector>

ModelFile gearModel();
ModelFile electricChairModel();
ModelFile gasChamberModel();
ModelFile lethalInjectionModel();
ModelFile strapBucklesModel();

// In the demo's loading order: 20 objects in all.
std::vector<ModelFile> demoModels();
