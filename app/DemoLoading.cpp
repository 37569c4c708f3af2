// The demo's content tables and the loading steps that fill the texture
// list, the mesh table and the material textures from the data archive.
//
// Scenes address textures and meshes by position, so the orders below are
// binding. Every problem is shown in a box captioned "DemoInit", and loading
// goes on with the next step.
#include "app/Demo.h"

#include "app/ImageFiles.h"
#include "app/SongHandle.h"
#include "content/TextureSlots.h"
#include "gfx/Mesh.h"
#include "gfx/Model.h"
#include "gfx/Texture.h"
#include "scenes/ExecutionScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/InfoScene.h"
#include "scenes/IntroScene.h"

#include <array>

namespace {

constexpr const char* kArchiveName = "data.rar";
constexpr const char* kArchivePassword = "";

// The texture list, slot by slot.
struct TextureFile {
    std::uint32_t slot;
    const char* path;
};
// Loading goes by position in this array; the slot field serves the compile-time check below. The
// file kalvex.tga is listed twice on purpose of position: two slots refer to it, and each list
// entry is loaded into its own texture record.
constexpr std::array<TextureFile, textureslot::kCount> kTextureFiles{{
    {textureslot::kKalvex, "data\\textures\\kalvex.tga"},
    {textureslot::kNoise, "data\\textures\\noise.tga"},
    {textureslot::kElectrocution, "data\\textures\\electrocution.tga"},
    {textureslot::kGas, "data\\textures\\gas.tga"},
    {textureslot::kInjection, "data\\textures\\injection.tga"},
    {textureslot::kWhite, "data\\textures\\white.tga"},
    {textureslot::kGreetingsFrame, "data\\textures\\greet2.tga"},
    {textureslot::kHeart, "data\\textures\\heart2.tga"},
    {textureslot::kGreetings, "data\\textures\\greetz.tga"},
    {textureslot::kFirstCaption, "data\\textures\\intro1.tga"},
    {textureslot::kSecondCaption, "data\\textures\\intro2.tga"},
    {textureslot::kThirdCaption, "data\\textures\\death_text.tga"},
    {textureslot::kFilmFrame, "data\\textures\\overlay1.tga"},
    {textureslot::kBrolvane, "data\\textures\\brolvane.tga"},
    {textureslot::kPresents, "data\\textures\\presents.tga"},
    {textureslot::kKalvexAgain, "data\\textures\\kalvex.tga"},
    {textureslot::kCuePicture, "data\\textures\\marvuna.tga"},
    {textureslot::kPlainPicture, "data\\textures\\marvuna_utekst.tga"},
    {textureslot::kFirstCredit, "data\\textures\\credit_pq.tga"},
    {textureslot::kSecondCredit, "data\\textures\\credit_fendraso.tga"},
    {textureslot::kThirdCredit, "data\\textures\\credit_zt.tga"},
    {textureslot::kFirstFire + 0, "data\\textures\\fire\\full00.tga"},
    {textureslot::kFirstFire + 1, "data\\textures\\fire\\full01.tga"},
    {textureslot::kFirstFire + 2, "data\\textures\\fire\\full02.tga"},
    {textureslot::kFirstFire + 3, "data\\textures\\fire\\full03.tga"},
    {textureslot::kFirstFire + 4, "data\\textures\\fire\\full04.tga"},
    {textureslot::kFirstFire + 5, "data\\textures\\fire\\full05.tga"},
    {textureslot::kFirstFire + 6, "data\\textures\\fire\\full06.tga"},
    {textureslot::kFirstFire + 7, "data\\textures\\fire\\full07.tga"},
    {textureslot::kFirstFire + 8, "data\\textures\\fire\\full08.tga"},
    {textureslot::kFirstFire + 9, "data\\textures\\fire\\full09.tga"},
    {textureslot::kFirstFire + 10, "data\\textures\\fire\\full10.tga"},
    {textureslot::kFirstFire + 11, "data\\textures\\fire\\full11.tga"},
    {textureslot::kFirstFire + 12, "data\\textures\\fire\\full12.tga"},
    {textureslot::kFirstFire + 13, "data\\textures\\fire\\full13.tga"},
    {textureslot::kFirstFire + 14, "data\\textures\\fire\\full14.tga"},
    {textureslot::kFirstFire + 15, "data\\textures\\fire\\full15.tga"},
    {textureslot::kFirstFire + 16, "data\\textures\\fire\\full16.tga"},
    {textureslot::kFirstFire + 17, "data\\textures\\fire\\full17.tga"},
    {textureslot::kFirstFire + 18, "data\\textures\\fire\\full18.tga"},
    {textureslot::kFirstFire + 19, "data\\textures\\fire\\full19.tga"},
    {textureslot::kFirstFire + 20, "data\\textures\\fire\\full20.tga"},
}};
// A swapped pair fails here instead of showing the wrong picture in a scene. An entry left out at
// the end fails too: the array would be filled up with zeroed elements, whose slot 0 doesn't match
// their index.
static_assert(
    [] {
        for (std::size_t i = 0; i < kTextureFiles.size(); ++i)
            if (kTextureFiles[i].slot != i)
                return false;
        return true;
    }(),
    "every file in the list position of its slot");

// The model files; their objects fill the mesh table in this order.
constexpr std::array<const char*, 5> kModelFiles{
    "data\\objects\\gear.3ds",
    "data\\objects\\electric_chair\\electric_chair.3ds",
    "data\\objects\\gas_chamber\\gas_chamber.3ds",
    "data\\objects\\lethal_injection\\lethal_injection.3ds",
    "data\\objects\\lethal_injection\\spaender.3ds",
};

// The length of the scale and material lists, not a limit on meshes: loadModels leaves a mesh at
// position 20 or above at its own scale and gives it no material.
constexpr std::size_t kMeshSlots = 20;
constexpr float kGearScale = 0.1f;
constexpr float kRoomScale = 0.3f;

// Material by mesh position: the gear's flat grey, the rooms' texture files.
struct MaterialEntry {
    std::size_t material;
    const char* texturePath;
};
// Positions 0, 13 and 19 have no entry and so get no texture path. The rows may stand in any
// order, since loading walks the materials and not this table, but each position must be below
// kMeshSlots because buildContentTables indexes with it unchecked.
constexpr std::array<MaterialEntry, 17> kMaterialTextures{{
    {1, "data\\objects\\electric_chair\\Box05_L&T_0001.tga"},
    {2, "data\\objects\\electric_chair\\roer_L&T_0000.tga"},
    {3, "data\\objects\\electric_chair\\lys_L&T_0000.tga"},
    {4, "data\\objects\\electric_chair\\tilbehoer_L&T_0000.tga"},
    {5, "data\\objects\\electric_chair\\stol_L&T_0000.tga"},
    {6, "data\\objects\\gas_chamber\\Capsule01_L&T_0000.tga"},
    {7, "data\\objects\\gas_chamber\\Cylinder05_L&T_0000.tga"},
    {8, "data\\objects\\gas_chamber\\Cylinder05_L&T_0000.tga"},
    {9, "data\\objects\\gas_chamber\\Box01_L&T_0000.tga"},
    {10, "data\\objects\\gas_chamber\\Box02_T_0000.tga"},
    {11, "data\\objects\\gas_chamber\\Cylinder04_L&T_0000.tga"},
    {12, "data\\objects\\gas_chamber\\Box10_L&T_0000.tga"},
    {14, "data\\objects\\lethal_injection\\spaender_L&T_0000.tga"},
    {15, "data\\objects\\lethal_injection\\madras_L&T_0000.tga"},
    {16, "data\\objects\\lethal_injection\\stol_L&T_0000.tga"},
    {17, "data\\objects\\lethal_injection\\vogn_L&T_0000.tga"},
    {18, "data\\objects\\lethal_injection\\rum_L&T_0000.tga"},
}};
constexpr float kGearGrey = 0.7f;

// The scenes that follow the music ask the song playing now.
NoteFlags songCues() {
    // The global is read on every call and not captured, because readAhead constructs the scenes
    // before init has loaded the song.
    return songNoteFlags(songHandle);
}

} // namespace

void Demo::makeScenes() {
    // Destroys the scenes of the previous run, so a caller must have stopped the current one. The
    // new scenes have no meshes, textures or state until setUpScenesStarting has gone over them.
    sceneTable.clear();
    sceneTable.push_back(std::make_unique<IntroScene>());
    sceneTable.push_back(std::make_unique<InfoScene>(songCues));
    sceneTable.push_back(std::make_unique<ChairScene>(songCues));
    sceneTable.push_back(std::make_unique<ChamberScene>(songCues));
    sceneTable.push_back(std::make_unique<InjectionScene>(songCues));
    sceneTable.push_back(std::make_unique<GreetingsScene>());
    sceneTable.push_back(std::make_unique<ChairScene2>(songCues));
    sceneTable.push_back(std::make_unique<ChamberScene2>(songCues));
    sceneTable.push_back(std::make_unique<InjectionScene2>(songCues));
    sceneTable.push_back(std::make_unique<InfoScene2>(songCues));
}

// Fills the tables that the loading steps index by position. It can run again after unloadContent,
// so each list is emptied or replaced before it is filled; otherwise a second run would append to
// the first and shift the positions.
void Demo::buildContentTables() {
    makeScenes();

    fileSource = std::make_unique<FileSource>(kArchiveName, kArchivePassword);
    textureNames = {};
    for (const TextureFile& file : kTextureFiles) {
        textureNames.add(file.path);
    }
    modelNames = {};
    for (const char* name : kModelFiles) {
        modelNames.add(name);
    }

    scales.assign(kMeshSlots, kRoomScale);
    // Mesh 0 is expected to be the gear, from the first model file; the other 19 positions keep
    // the room scale.
    scales[0] = kGearScale;
    materials.clear();
    for (std::size_t i = 0; i < kMeshSlots; ++i) {
        // Each material is allocated on its own and every position gets one, textured or not. The
        // meshes keep plain pointers to these objects, so the list must not be rebuilt while
        // meshes from an earlier load are in use.
        materials.push_back(std::make_unique<Material>());
    }
    materials[0]->setColour(kGearGrey, kGearGrey, kGearGrey);
    for (const MaterialEntry& entry : kMaterialTextures) {
        materials[entry.material]->setTexturePath(entry.texturePath);
    }
}

bool Demo::readAhead() {
    // Comes first because the readers take the file source and the names from these tables. init
    // then finds the file source set and leaves the tables alone, so the readers' sources stay in
    // place.
    buildContentTables();
    pendingTextures = textureImages();
    pendingMaterialTextures = materialImages();
    return true;
}

// The result is packed: materials without a texture leave no gap. With none at 0 and 13, the path
// of material 1 is at index 0 and that of material 14 at index 12. These packed indices are the
// ones loadMaterialTextures uses.
std::vector<const char*> Demo::materialTexturePaths() const {
    std::vector<const char*> paths;
    for (const auto& material : materials) {
        if (material->hasTexture()) {
            paths.push_back(material->texturePath().c_str());
        }
    }
    return paths;
}

std::unique_ptr<ImageFiles> Demo::textureImages() {
    if (pendingTextures) {
        // Moving the reader out leaves the member null, so the read-ahead result is used once and
        // a later load starts a new read.
        return std::move(pendingTextures);
    }
    const auto names = textureNames.get();
    return std::make_unique<ImageFiles>(*fileSource, std::vector(names.begin(), names.end()));
}

std::unique_ptr<ImageFiles> Demo::materialImages() {
    if (pendingMaterialTextures) {
        return std::move(pendingMaterialTextures);
    }
    return std::make_unique<ImageFiles>(*fileSource, materialTexturePaths());
}

bool Demo::loadTextures() {
    if (!fileSource) {
        return false; // init has not named any file
    }
    const auto names = textureNames.get();
    const std::unique_ptr<ImageFiles> images = textureImages();
    // Every entry gets a record, so that nothing is ever done through a
    // missing one, even when the step ends early.
    textures.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        textures.push_back(std::make_unique<Texture>());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An unreadable file ends the step, and the textures after it stay as constructed. With
        // any other result the loop goes on to the next slot.
        if (images->take(i, *textures[i]) == ImageResult::Unreadable) {
            return false;
        }
    }
    return true;
}

// Reads the model files on workers but parses them on the calling thread, one after another into a
// single model, whose objects then become the mesh list. A file that can't be read is reported and
// skipped, and the step still returns true.
bool Demo::loadModels() {
    if (!fileSource) {
        return false;
    }
    const auto names = modelNames.get();
    struct ModelFile {
        bool read = false;
        FileBlock data;
        std::uint32_t size = 0;
    };
    // Reads may finish in any order; taking the results by index keeps the meshes in the order of
    // kModelFiles. The work refers to the local name list, so it is declared after it and is
    // destroyed before it.
    OrderedWork<ModelFile> files(names.size(), readingWorkers(*fileSource), [&](std::size_t i) {
        ModelFile file;
        file.read = fileSource->loadFile(names[i], file.data, file.size);
        return file;
    });
    Model model;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const char* name = names[i];
        if (ModelFile file = files.take(i); file.read) {
            model.load(file.data.get(), file.size);
        } else {
            // The file's meshes are missing: the later ones move up.
            showLoadingError("Unable to read file \"%s\"", name);
        }
    }
    // Replaces the owned meshes. The pointer table handed to the scenes is not updated here;
    // setUpScenesStarting rebuilds it, so it has to run before the scenes draw again.
    meshes = model.objects();
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        Mesh& mesh = *meshes[i];
        if (i < scales.size()) {
            mesh.scale(scales[i]);
        }
        if (i < materials.size()) {
            // The mesh gets a pointer to a material that Demo owns. A texture that
            // loadMaterialTextures puts into that material later therefore reaches the mesh
            // without another call.
            mesh.setMaterial(materials[i].get());
        }
        mesh.computeFaceNormals();
    }
    return true;
}

bool Demo::loadMaterialTextures() {
    if (!fileSource) {
        return false;
    }
    // Must apply the same test in the same order as materialTexturePaths, because image i is put
    // into entry i of this list. Changing one without the other would give materials each other's
    // textures.
    std::vector<Material*> textured;
    for (const auto& material : materials) {
        if (material->hasTexture()) {
            textured.push_back(material.get());
        }
    }
    const std::unique_ptr<ImageFiles> images = materialImages();
    for (std::size_t i = 0; i < textured.size(); ++i) {
        Material* material = textured[i];
        auto texture = std::make_unique<Texture>();
        const ImageResult result = images->take(i, *texture);
        if (result == ImageResult::Unreadable) {
            return false;
        }
        // On a result that is neither Loaded nor Unreadable the new texture is dropped, the
        // material goes without one and the loop continues.
        if (result == ImageResult::Loaded) {
            material->setTexture(std::move(texture));
        }
    }
    return true;
}

// Needs the meshes from loadModels. The first mesh gets vertex normals on top of the face normals
// computed there; an empty mesh list is no error.
bool Demo::prepareFirstMesh() {
    if (!meshes.empty())
        meshes.front()->computeVertexNormals();
    return true;
}
