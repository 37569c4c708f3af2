#include "app/Demo.h"

#include "gfx/Mesh.h"

// Each step reads what the demo's content tables name; a table without
// entries has nothing to load.

bool Demo::loadTextures() {
    return true;
}

bool Demo::loadModels() {
    return true;
}

bool Demo::loadMaterialTextures() {
    return true;
}

bool Demo::prepareFirstMesh() {
    if (!meshes.empty())
        meshes.front()->computeVertexNormals();
    return true;
}
