// The start-up steps between making the demo and starting its song, in their
// fixed order. The entry point and the capture tool both start the demo
// through this, so they load exactly the same way.
#pragma once

#include "app/Demo.h"

// Opens the window, builds the tables, loads textures, models and material
// textures, sets up the scenes and prepares the first mesh. Raises the window
// layer's errors as text; loading problems are reported where they happen.
inline void prepareDemo(Demo& demo) {
    demo.openWindow();
    demo.init();
    demo.loadTextures();
    demo.loadModels();
    demo.loadMaterialTextures();
    demo.setupScenes();
    demo.prepareFirstMesh();
}
