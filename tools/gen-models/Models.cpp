/*
 * Builds the five model files on each call, in the order that fixes every mesh index.
 */
#include "tools/gen-models/Models.h"

std::vector<ModelFile> demoModels() {
    return {gearModel(), electricChairModel(), gasChamberModel(), lethalInjectionModel(),
            strapBucklesModel()};
}
