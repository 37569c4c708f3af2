// The rooms' material textures and how texture coordinates address each of them.
//
// For the model generator: u runs left to right, v bottom (0) to top (1), as OpenGL's s and t.
// Lighting is off in the rooms, so the shading is in the pictures: darker corners and edges,
// light pools under the lamps. "Tileable" means the picture repeats seamlessly when u (or v)
// runs past 1; the others are atlases or whole faces and want coordinates inside [0, 1].
#pragma once

#include "tools/gen-images/Image.h"

#include <array>

struct MaterialTexture {
    const char* path; // below the output folder, '/' between folders
    int size;         // square side in texels
    const char* layout;
    Image (*make)(int size);
};

Image makeConcreteRoom(int size);
Image makePipes(int size);
Image makeLamp(int size);
Image makeStrapsAndElectrode(int size);
Image makeChairWood(int size);
Image makeChamberShell(int size);
Image makeChamberChairs(int size);
Image makeChamberFloor(int size);
Image makeChamberDoor(int size);
Image makeGasTank(int size);
Image makeControlPanel(int size);
Image makeStraps(int size);
Image makeMattress(int size);
Image makeStool(int size);
Image makeGurney(int size);
Image makeTiledRoom(int size);

// One entry per distinct file (the gas chamber's two Cylinder05 materials share one).
inline constexpr std::array<MaterialTexture, 16> materialTextures{{
    {"data/objects/electric_chair/Box05_L&T_0001.tga", 512,
     "room atlas: top half (v 0.5-1) one wall, u 0-1 across it, v 0.5 at the floor and 1 at the "
     "ceiling, bare concrete, dark in the corners, a green-grey light pool in the middle; "
     "bottom-left quarter (u 0-0.5, v 0-0.5) the floor, concrete with a drain at its centre "
     "under the lamp, darker edges; bottom-right quarter (u 0.5-1, v 0-0.5) the ceiling, dark",
     makeConcreteRoom},
    {"data/objects/electric_chair/roer_L&T_0000.tga", 256,
     "pipes and cables, tileable in v (along the length): left half (u 0-0.5) once around a "
     "rusted steel pipe, lit at u 0.25, dark at u 0 and 0.5, a flange band at v 0; right half "
     "(u 0.5-1) once around a black rubber cable, lit at u 0.75",
     makePipes},
    {"data/objects/electric_chair/lys_L&T_0000.tga", 256,
     "hanging lamp, tileable in u (once around): v 0-0.25 the glowing inside of the shade, "
     "pale green-white; v 0.25-0.75 the enamelled shade, green-grey, lit towards its rim at "
     "v 0.25; v 0.75-1 the dark cord and fitting",
     makeLamp},
    {"data/objects/electric_chair/tilbehoer_L&T_0000.tga", 256,
     "straps and head electrode, tileable in v: left half (u 0-0.5) a leather strap running "
     "along v, stitched near u 0.04 and 0.46; right half (u 0.5-1) the electrode's dull "
     "copper-grey metal with a wire wrap, darker at u 0.5 and 1",
     makeStrapsAndElectrode},
    {"data/objects/electric_chair/stol_L&T_0000.tga", 512,
     "chair wood atlas: dark oiled oak, grain along u, tileable in u; four planks across v "
     "(a dark joint every 0.25), each plank darker at its long edges",
     makeChairWood},
    {"data/objects/gas_chamber/Capsule01_L&T_0000.tga", 512,
     "octagonal chamber, tileable in u (0-1 once around the eight sides, a riveted seam every "
     "1/8): v 0-0.875 the walls, pale green paint on steel, v 0 at the floor, 0.875 at the "
     "roof edge, darker near both; v 0.875-1 dark window glass with a faint green sheen",
     makeChamberShell},
    {"data/objects/gas_chamber/Cylinder05_L&T_0000.tga", 256,
     "the two chairs: perforated steel painted pale green, tileable in u and v, each repeat a "
     "little darker at its edges",
     makeChamberChairs},
    {"data/objects/gas_chamber/Box01_L&T_0000.tga", 512,
     "the floor, one whole square (u, v 0-1 across it): riveted steel plates, a drain grate at "
     "the centre, darker towards the edges and corners",
     makeChamberFloor},
    {"data/objects/gas_chamber/Box02_T_0000.tga", 512,
     "the door, its whole face (u 0-1 left to right, v 0-1 bottom to top): heavy painted "
     "steel, a riveted border, a locking wheel plate at the centre, darker edges",
     makeChamberDoor},
    {"data/objects/gas_chamber/Cylinder04_L&T_0000.tga", 256,
     "the gas tank, tileable in u (once around, lit at u 0.5, dark at 0 and 1): v 0 bottom to "
     "1 top, rusted steel, a weld seam at v 0.5, a faded stencil band at v 0.75-0.85",
     makeGasTank},
    {"data/objects/gas_chamber/Box10_L&T_0000.tga", 256,
     "the control panel's front face (u 0-1 left to right, v 0-1 bottom to top): grey painted "
     "metal, three gauges in the upper half, a row of switches below, darker edges",
     makeControlPanel},
    {"data/objects/lethal_injection/spaender_L&T_0000.tga", 256,
     "the straps: black leather running along u, tileable in u, stitched near v 0.08 and 0.92, "
     "darker at v 0 and 1",
     makeStraps},
    {"data/objects/lethal_injection/madras_L&T_0000.tga", 256,
     "the mattress: pale green-grey vinyl, tileable in u and v, a quilted seam every 0.5 in u "
     "and v, darker along the seams",
     makeMattress},
    {"data/objects/lethal_injection/stol_L&T_0000.tga", 256,
     "the stool: dull grey painted steel, tileable in u and v, each repeat a little darker at "
     "its edges",
     makeStool},
    {"data/objects/lethal_injection/vogn_L&T_0000.tga", 256,
     "the gurney: brushed stainless steel, brush lines along u, tileable in u and v, darker "
     "towards v 0 and 1",
     makeGurney},
    {"data/objects/lethal_injection/rum_L&T_0000.tga", 512,
     "tiled room atlas: top half (v 0.5-1) one wall, u 0-1 across it, v 0.5 at the floor and 1 "
     "at the ceiling, pale green-white tiles (8 across, 4 up) with grey grout, dark corners; "
     "bottom-left quarter the floor, grey-green tiles with a light pool at the centre, darker "
     "edges; bottom-right quarter the ceiling, pale plaster darker at its edges",
     makeTiledRoom},
}};
