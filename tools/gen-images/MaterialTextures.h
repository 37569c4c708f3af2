// The rooms' material textures: what each looks like. How texture coordinates address them
// (atlas regions, repeats) is their layout in content/MaterialAtlas.h, which the model
// generator maps the parts onto.
//
// Lighting is off in the rooms, so the shading is in the pictures: darker corners and edges,
// light pools under the lamps.
#pragma once

#include "content/MaterialAtlas.h"
#include "tools/gen-images/Image.h"

#include <array>

// Ties each texture file to its size, atlas layout, description and drawing function in one
// constant table. Code that walks kMaterialTextures has all it needs in an entry: call make with
// the entry's own size and store the result under path. A new texture takes a function declared
// here, an entry, and a higher count in the array type; a count above the number of entries would
// leave null pointers at the end. The function has to paint where the layout's regions lie,
// because the models take their coordinates from the same regions.
struct MaterialTexture {
    // The last part has to match the file name the model gives its material: electric_chair.3ds
    // names Box05_L&T_0001.tga and lies in the same folder as that picture.
    const char* path; // below the output folder, '/' between folders
    // Either 256 or 512 in the table; 512 goes to the two rooms, the chair wood and the chamber's
    // shell, floor and door.
    int size;         // square side in texels
    // Borrowed, not owned. Entries may share a layout, as four of them share kTiles, so changing
    // one layout affects each picture drawn for it.
    const MaterialLayout* layout;
    // Nothing checks this text against what make draws, so it has to be edited by hand along with
    // the drawing.
    const char* look;
    // A plain function pointer, which lets the whole table be constexpr.
    Image (*make)(int size);
};

// Shares kRoom with makeTiledRoom, so wall, floor and ceiling have to sit in the same regions in
// both.
Image makeConcreteRoom(int size);
// The model also maps its switch box to the pipe region, so a change to the pipe shows there too.
Image makePipes(int size);
// The model puts the bulb on the region of the shade's inside, so darkening that area darkens the
// bulb as well.
Image makeLamp(int size);
// The model lays these straps with their longer side along v, unlike those of makeStraps, which
// run along u.
Image makeStrapsAndElectrode(int size);
// The chair's boxes use planks 0 to 3 with their longer side along u, which is why the grain has
// to run that way.
Image makeChairWood(int size);
Image makeChamberShell(int size);
Image makeChamberChairs(int size);
Image makeChamberFloor(int size);
Image makeChamberDoor(int size);
// Equally dark at u 0 and 1, so the two ends match where the picture meets itself round the tank.
Image makeGasTank(int size);
Image makeControlPanel(int size);
Image makeStraps(int size);
Image makeMattress(int size);
Image makeStool(int size);
Image makeGurney(int size);
Image makeTiledRoom(int size);

// One entry per distinct file (the gas chamber's two Cylinder05 materials share one).
inline constexpr std::array<MaterialTexture, 16> kMaterialTextures{{
    {"data/objects/electric_chair/Box05_L&T_0001.tga", 512, &atlas::kRoom,
     "bare concrete: the wall dark in the corners with a green-grey light pool in the middle; "
     "the floor with a drain at its centre under the lamp, darker edges; the ceiling dark",
     makeConcreteRoom},
    {"data/objects/electric_chair/roer_L&T_0000.tga", 256, &atlas::kPipes,
     "a rusted steel pipe, lit at the middle of its half, dark at its edges, a flange band at "
     "v 0; a black rubber cable, lit at the middle of its half",
     makePipes},
    {"data/objects/electric_chair/lys_L&T_0000.tga", 256, &atlas::kLamp,
     "hanging lamp: the glowing inside of the shade, pale green-white; the enamelled shade, "
     "green-grey, lit towards its rim; the dark cord and fitting",
     makeLamp},
    {"data/objects/electric_chair/tilbehoer_L&T_0000.tga", 256, &atlas::kStrapsAndElectrode,
     "a leather strap, stitched near both long edges; the head electrode's dull copper-grey "
     "metal with a wire wrap, darker at its edges",
     makeStrapsAndElectrode},
    {"data/objects/electric_chair/stol_L&T_0000.tga", 512, &atlas::kChairWood,
     "dark oiled oak, the grain along u, a dark joint between planks, each plank darker at its "
     "long edges",
     makeChairWood},
    {"data/objects/gas_chamber/Capsule01_L&T_0000.tga", 512, &atlas::kChamberShell,
     "a riveted seam between sides; the walls pale green paint on steel, darker near the floor "
     "and the roof edge; dark window glass with a faint green sheen",
     makeChamberShell},
    {"data/objects/gas_chamber/Cylinder05_L&T_0000.tga", 256, &atlas::kTiles,
     "the two chairs: perforated steel painted pale green, each repeat a little darker at its "
     "edges",
     makeChamberChairs},
    {"data/objects/gas_chamber/Box01_L&T_0000.tga", 512, &atlas::kFace,
     "the floor: riveted steel plates, a drain grate at the centre, darker towards the edges and "
     "corners",
     makeChamberFloor},
    {"data/objects/gas_chamber/Box02_T_0000.tga", 512, &atlas::kFace,
     "the door, left to right and bottom to top: heavy painted steel, a riveted border, a "
     "locking wheel plate at the centre, darker edges",
     makeChamberDoor},
    {"data/objects/gas_chamber/Cylinder04_L&T_0000.tga", 256, &atlas::kWrapsAlongU,
     "the gas tank, once around, lit at u 0.5, dark at 0 and 1; v 0 bottom to 1 top, rusted "
     "steel, a weld seam at v 0.5, a faded stencil band at v 0.75-0.85",
     makeGasTank},
    {"data/objects/gas_chamber/Box10_L&T_0000.tga", 256, &atlas::kFace,
     "the control panel's front, left to right and bottom to top: grey painted metal, three "
     "gauges in the upper half, a row of switches below, darker edges",
     makeControlPanel},
    {"data/objects/lethal_injection/spaender_L&T_0000.tga", 256, &atlas::kWrapsAlongU,
     "the straps: black leather running along u, stitched near v 0.08 and 0.92, darker at v 0 "
     "and 1",
     makeStraps},
    {"data/objects/lethal_injection/madras_L&T_0000.tga", 256, &atlas::kTiles,
     "the mattress: pale green-grey vinyl, a quilted seam every 0.5 in u and v, darker along the "
     "seams",
     makeMattress},
    {"data/objects/lethal_injection/stol_L&T_0000.tga", 256, &atlas::kTiles,
     "the stool: dull grey painted steel, each repeat a little darker at its edges", makeStool},
    {"data/objects/lethal_injection/vogn_L&T_0000.tga", 256, &atlas::kTiles,
     "the gurney: brushed stainless steel, brush lines along u, darker towards v 0 and 1",
     makeGurney},
    {"data/objects/lethal_injection/rum_L&T_0000.tga", 512, &atlas::kRoom,
     "tiles: the wall pale green-white (8 across, 4 up) with grey grout, dark corners; the floor "
     "grey-green with a light pool at the centre, darker edges; the ceiling pale plaster darker "
     "at its edges",
     makeTiledRoom},
}};
