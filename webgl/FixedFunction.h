// The browser's OpenGL 1.1: the fixed-function calls are defined in
// FixedFunction.cpp under their OpenGL names. Triangles are batched, so what
// was drawn reaches the canvas only once the frame is finished.
#pragma once

// Draws what is still batched; the browser's frame callback calls it before
// it hands the canvas back.
void finishFixedFunctionFrame();
