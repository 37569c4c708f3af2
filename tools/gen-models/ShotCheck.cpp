/*
 * Loads the written model files into one mesh table, plays each room's scene shot by shot in a
 * hidden window, and judges every sampled frame. A walker first measures how long a shot lasts,
 * then replays it from its start for each sample. The picture is read back before a second pass
 * draws the meshes in index colours to count their shares. All steps share one OpenGL context and
 * the mesh table, whose indices must agree with the room list. Middle frames and one gear picture
 * go onto a common sheet.
 */
#include "tools/gen-models/ShotCheck.h"

#include "gfx/ImageLoader.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Model.h"
#include "gfx/Texture.h"
#include "scenes/ExecutionScene.h"
#include "scenes/InfoScene.h"
#include "scenes/base/AppState.h"
#include "tools/gen-models/Models.h"
#include "window/Window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kCellWidth = kShotWidth;
constexpr int kCellHeight = kShotHeight;
// The longest rooms have seven shots. The gas chamber has five, which leaves room in its row for
// the gear.
constexpr int kColumns = 7;
constexpr int kRows = 3;
constexpr int kGap = 4;
// The frame step of one update while a shot is walked; a shot that has not ended after
// kLongestSteps (7.5 s, longer than any scene) only ends on a cue, and is followed over
// kEndlessSteps: 26.7 steps are 2 s, one bar of the song.
constexpr float kWalkStep = 0.05f;
constexpr float kLongestSteps = 100;
// Divided by kWalkStep this is about 533 updates, so the sample at 0.5 is taken after 267.
constexpr float kEndlessSteps = 26.67f;
// Scale factors of the demo's mesh table: the gear, then every room mesh.
constexpr float kGearScale = 0.1f;
constexpr float kRoomScale = 0.3f;

// A hidden window of the window layer with its context current. The video subsystem stays when it
// closes: stopping it unloads the OpenGL driver, and what the driver keeps until exit could then
// not be told from leaks of our own.
std::unique_ptr<NativeWindow> openOffscreenContext() {
    // The video subsystem has to run before the window is made, and the window must exist before
    // its context. The caller keeps the returned window for as long as it uses OpenGL.
    if (!startVideo())
        throw std::runtime_error("no video (is DISPLAY set?)");
    auto window = NativeWindow::create(
        {.title = "model shots", .width = kCellWidth, .height = kCellHeight, .hidden = true});
    if (!window || !window->createContext())
        throw std::runtime_error("no OpenGL context");
    return window;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators copy the raw bytes without skipping white space. An empty file gives
    // an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns null for a missing or undecodable image, so the check can run without textures. A file
// that exists but cannot be opened throws from readFile instead.
std::unique_ptr<Texture> loadTexture(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return nullptr;
    const std::vector<std::uint8_t> bytes = readFile(path);
    ImageLoader loader;
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<std::uint8_t> pixels;
    if (!loader.load(path.string(), bytes.data(), bytes.size(), width, height, bits, pixels))
        return nullptr;
    auto texture = std::make_unique<Texture>();
    texture->setFileName(path.string());
    texture->setImage(width, height, bits, std::move(pixels));
    return texture;
}

// The mesh table as the demo's loading steps make it, read back from the written files.
struct DemoMeshes {
    // Owns the meshes, while table holds plain pointers to them and each mesh a plain pointer to
    // its material. Moving the struct keeps these valid, because the pointed-to objects stay where
    // they are on the heap.
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<Mesh*> table;
};

// Geometry comes from the files on disk; demoModels() is called again just for the paths, object
// order and material names. One Model collects the objects of all five files, so mesh indices run
// on from file to file.
DemoMeshes loadMeshes(const std::filesystem::path& dataDir) {
    Model model;
    std::vector<std::filesystem::path> texturePaths;
    for (const ModelFile& file : demoModels()) {
        const std::vector<std::uint8_t> bytes = readFile(dataDir / file.path);
        model.load(bytes.data(), bytes.size());
        const std::filesystem::path folder =
            dataDir / std::filesystem::path(file.path).parent_path();
        for (const ModelObject& object : file.objects) {
            const auto material =
                std::find_if(file.materials.begin(), file.materials.end(),
                             [&](const ModelMaterial& m) { return m.name == object.material; });
            const bool textured =
                material != file.materials.end() && !material->textureFile.empty();
            // Untextured objects and lights get an empty path as well, which keeps entry i in step
            // with mesh i.
            texturePaths.push_back(textured ? folder / material->textureFile
                                            : std::filesystem::path());
        }
    }
    DemoMeshes demo;
    demo.meshes = model.objects();
    // Compares counts, which catches stale files with more or fewer objects. The pairing itself
    // rests on both lists having the same order.
    if (demo.meshes.size() != texturePaths.size())
        throw std::runtime_error("the model files do not hold the objects they were written with");
    for (std::size_t i = 0; i < demo.meshes.size(); ++i) {
        Mesh& mesh = *demo.meshes[i];
        auto material = std::make_unique<Material>();
        // Mesh 0 is the gear, which has a grey of its own, a smaller scale and, after the loop,
        // vertex normals as well as face normals.
        if (i == 0)
            material->setColour(0.7f, 0.7f, 0.7f);
        if (!texturePaths[i].empty()) {
            material->setTexturePath(texturePaths[i].string());
            // When the image is missing the material keeps its path but gets no texture, and
            // loading goes on.
            if (auto texture = loadTexture(texturePaths[i]))
                material->setTexture(std::move(texture));
        }
        mesh.scale(i == 0 ? kGearScale : kRoomScale);
        mesh.setMaterial(material.get());
        mesh.computeFaceNormals();
        demo.materials.push_back(std::move(material));
        demo.table.push_back(&mesh);
    }
    demo.meshes.front()->computeVertexNormals();
    return demo;
}

// Ties a room's scene to its meshes. The drawn range includes both ends, and enclosure and subject
// are indices into the same table. A drawn mesh in neither group still counts towards the largest
// share.
struct RoomCheck {
    const char* name;
    // A plain function pointer, so the factories in the list below must be lambdas without
    // captures; the cue source comes in as the argument.
    std::unique_ptr<ExecutionScene> (*make)(NoteFlagSource cues);
    int shotCount;
    std::uint32_t firstDrawn;
    std::uint32_t lastDrawn;
    std::uint32_t enclosure;
    std::vector<std::uint32_t> subject;
};

// The order gives the sheet's rows. The ranges follow demoModels(): index 13, the lethal injection
// room's light, lies between the last two ranges and is not drawn. Adding or removing an object
// shifts all indices after it.
const RoomCheck kRooms[] = {
    {"electric chair",
     [](NoteFlagSource c) -> std::unique_ptr<ExecutionScene> {
         return std::make_unique<ChairScene>(std::move(c));
     },
     7,
     1,
     5,
     1,
     {4, 5}},
    {"gas chamber",
     [](NoteFlagSource c) -> std::unique_ptr<ExecutionScene> {
         return std::make_unique<ChamberScene>(std::move(c));
     },
     5,
     6,
     12,
     9,
     {6, 7, 8, 10}},
    {"lethal injection",
     [](NoteFlagSource c) -> std::unique_ptr<ExecutionScene> {
         return std::make_unique<InjectionScene>(std::move(c));
     },
     7,
     14,
     19,
     18,
     {14, 15, 16, 17, 19}},
};

// The 800 to 600 ratio equals that of the 400 x 300 cell, so nothing is distorted. It leaves the
// modelview matrix selected, as the coverage pass needs for its camera.
void setProjection() {
    glViewport(0, 0, kCellWidth, kCellHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 800.0 / 600.0, static_cast<double>(0.1f), 400.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Top row first.
std::vector<std::uint8_t> readFrame() {
    // Rows are packed without padding, three bytes a pixel: 1200 bytes for a width of 400. The
    // pack alignment of 1 keeps this true for widths whose rows are not a multiple of four bytes.
    const std::size_t rowBytes = std::size_t{kCellWidth} * 3;
    std::vector<std::uint8_t> pixels(rowBytes * kCellHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kCellWidth, kCellHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL rows run bottom up.
    for (int y = 0; y < kCellHeight / 2; ++y)
        std::swap_ranges(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes,
                         pixels.end() - (y + 1) * rowBytes);
    return pixels;
}

// Each mesh in a red level of its own: (index + 1) x 12.
constexpr int kIdLevel = 12;

// Draws the room again from the scene's present camera, under the projection already set. It
// clears the frame, so the real picture must be read before this call.
FrameCoverage measureCoverage(const ExecutionScene& scene, const RoomCheck& room,
                              const DemoMeshes& demo) {
    // Texture, light, blending or dithering would alter the flat colours and make a pixel count
    // for the wrong mesh. The depth test leaves each pixel to the nearest mesh.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    scene.getDirector().applyCamera();
    for (std::uint32_t i = room.firstDrawn; i <= room.lastDrawn; ++i) {
        Mesh& mesh = *demo.table[i];
        Material id;
        // With 20 meshes the highest level is 240. A table of more than 21 would pass 255 and the
        // last meshes could no longer be told apart.
        const float level = static_cast<float>((i + 1) * kIdLevel) / 255.0f;
        id.setColour(level, 0, 0);
        // The index material lives for one pass of the loop, so the mesh must get its own back
        // before the pass ends.
        Material* own = mesh.material();
        mesh.setMaterial(&id);
        mesh.draw();
        mesh.setMaterial(own);
    }
    const std::vector<std::uint8_t> pixels = readFrame();
    // Textured meshes take the current colour; the demo's multiply pass leaves it white.
    glColor3f(1, 1, 1);
    std::size_t background = 0;
    std::size_t enclosure = 0;
    std::size_t subject = 0;
    std::vector<std::size_t> perMesh(demo.table.size());
    for (std::size_t p = 0; p < pixels.size(); p += 3) {
        const int red = pixels[p];
        if (red == 0) {
            ++background;
            continue;
        }
        // Adding half a level rounds to the nearest index: mesh 18 is drawn at 228, and every
        // reading from 222 to 233 gives 18 again. Readings of 1 to 5 give -1, which wraps to a
        // huge unsigned number and fails the bounds test.
        const auto mesh = static_cast<std::uint32_t>((red + kIdLevel / 2) / kIdLevel - 1);
        if (mesh < perMesh.size())
            ++perMesh[mesh];
        if (mesh == room.enclosure)
            ++enclosure;
        else if (std::find(room.subject.begin(), room.subject.end(), mesh) != room.subject.end())
            ++subject;
    }
    // The total is a float so that the divisions below yield fractions. Of 120000 pixels, the
    // background limit of 0.01 allows 1200.
    const float total = static_cast<float>(pixels.size() / 3);
    const auto largest = *std::max_element(perMesh.begin(), perMesh.end());
    return {background / total, enclosure / total, subject / total, largest / total};
}

// All four limits must hold, and a value exactly on a limit passes. The largest mesh may be the
// room itself, for which the room limit is the stricter one.
bool isFramed(const FrameCoverage& c) {
    return c.background <= kMaxBackground && c.room <= kMaxRoom && c.subject >= kMinSubject &&
           c.largest <= kMaxLargest;
}

// Steps a first-set execution scene through its shots with a cue source it controls.
class ShotWalker {
public:
    // The scene asks the lambda for its cues, so setting cut before an update controls when a cue
    // arrives. The lambda keeps this, which is why the walker cannot be copied. Meshes, textures
    // and state are handed over before setup() and start().
    ShotWalker(const RoomCheck& room, const DemoMeshes& demo)
        : scene(room.make([this] {
              NoteFlags flags{};
              flags[kCutChannel] = cut ? 1 : 0;
              return flags;
          })),
          shotCount(room.shotCount) {
        scene->setMeshes(static_cast<std::uint32_t>(demo.table.size()), demo.table.data());
        scene->setTextures(0, nullptr);
        scene->setState(&state);
        scene->setup();
        scene->start();
    }
    ~ShotWalker() { scene->stop(); }
    ShotWalker(const ShotWalker&) = delete;
    ShotWalker& operator=(const ShotWalker&) = delete;

    // The shot with fresh parameters: a cue at a time, frame step 0, round the order.
    void freshShot(int shot) {
        // A zero step lets cues change the shot without time passing. At least one cue is sent
        // even if the wanted shot is already running, so it starts anew. With seven shots, up to
        // eight cues cover a full round and one more.
        state.frameStep = 0;
        for (int cues = 0; cues <= shotCount; ++cues) {
            cut = true;
            scene->update();
            cut = false;
            if (scene->getDirector().getShotIndex() == shot)
                return;
        }
        throw std::runtime_error("the scene's shot order has no shot " + std::to_string(shot));
    }
    // Updates until the shot ends by itself; none when only a cue ends it.
    std::optional<int> updatesToEnd(int shot) {
        freshShot(shot);
        // 100 / 0.05 gives 2000 updates before the shot is taken to end on a cue.
        const int cap = static_cast<int>(kLongestSteps / kWalkStep);
        state.frameStep = kWalkStep;
        for (int n = 1; n <= cap; ++n) {
            scene->update();
            if (scene->getDirector().getShotIndex() != shot)
                return n;
        }
        return std::nullopt;
    }
    // Replays from the shot's start each time, so a sample does not depend on the one before it.
    void walk(int shot, int updates) {
        freshShot(shot);
        state.frameStep = kWalkStep;
        for (int n = 0; n < updates; ++n)
            scene->update();
    }
    ExecutionScene& current() { return *scene; }

private:
    // state and cut stand before scene so that they exist when it is built and are still there
    // when it is destroyed; the scene holds a pointer to one and reads the other through its cue
    // source.
    AppState state;
    bool cut = false;
    std::unique_ptr<ExecutionScene> scene;
    int shotCount;
};

// Cells repeat every 404 pixels across and 304 down after a 4 pixel border: row 1, column 5 starts
// at x = 2024, y = 308. Row and column must lie within the sheet, and the frame must be one full
// cell.
void placeCell(ShotCheck& check, int row, int column, const std::vector<std::uint8_t>& frame) {
    const std::size_t rowBytes = std::size_t{kCellWidth} * 3;
    for (int y = 0; y < kCellHeight; ++y) {
        const std::uint8_t* source = frame.data() + y * rowBytes;
        const int sheetY = kGap + row * (kCellHeight + kGap) + y;
        const int sheetX = kGap + column * (kCellWidth + kGap);
        std::copy(source, source + rowBytes,
                  check.sheet.begin() + (std::size_t(sheetY) * check.sheetWidth + sheetX) * 3);
    }
}

// The gear is seen through its own scene and is not measured, so it cannot fail the check.
std::vector<std::uint8_t> renderGear(const DemoMeshes& demo) {
    AppState state;
    InfoScene info;
    info.setMeshes(static_cast<std::uint32_t>(demo.table.size()), demo.table.data());
    info.setTextures(0, nullptr);
    info.setState(&state);
    info.setup();
    info.start();
    // About two seconds of turning.
    state.frameStep = 1;
    for (int i = 0; i < 26; ++i)
        info.update();
    setProjection();
    info.render();
    std::vector<std::uint8_t> frame = readFrame();
    info.stop();
    return frame;
}

} // namespace

ShotCheck checkShots(const std::filesystem::path& dataDir) {
    // Declared first so that it is destroyed last: meshes, textures and scenes go while the
    // context still exists.
    const std::unique_ptr<NativeWindow> context = openOffscreenContext();
    const DemoMeshes demo = loadMeshes(dataDir);
    ShotCheck check;
    check.sheetWidth = kGap + kColumns * (kCellWidth + kGap);
    check.sheetHeight = kGap + kRows * (kCellHeight + kGap);
    // The sheet is 2832 x 916 pixels, filled with dark grey that stays visible in the gaps and
    // unused cells.
    check.sheet.assign(std::size_t(check.sheetWidth) * check.sheetHeight * 3, 48);

    int row = 0;
    for (const RoomCheck& room : kRooms) {
        ShotWalker walker(room, demo);
        for (int shot = 0; shot < room.shotCount; ++shot) {
            const std::optional<int> end = walker.updatesToEnd(shot);
            // The length is in updates. A shot that ends after 200 is sampled at 20, 60, 100, 140
            // and 180.
            const float length = end ? static_cast<float>(*end) : kEndlessSteps / kWalkStep;
            for (const float progress : kSampledProgress) {
                walker.walk(shot, static_cast<int>(std::lround(progress * length)));
                setProjection();
                walker.current().render();
                ShotFrame result;
                result.pixels = readFrame();
                result.room = room.name;
                result.shot = static_cast<char>('A' + shot);
                result.progress = progress;
                result.endless = !end;
                result.coverage = measureCoverage(walker.current(), room, demo);
                result.framed = isFramed(result.coverage);
                // The exact comparison works because progress is copied unchanged from the list
                // and 0.5 has an exact float value. The cell is filled before the frame is moved
                // away below.
                if (progress == 0.5f)
                    placeCell(check, row, shot, result.pixels);
                check.frames.push_back(std::move(result));
            }
        }
        ++row;
    }
    // Column 5 of the gas chamber's row is the first one its five shots leave free.
    placeCell(check, 1, 5, renderGear(demo));
    return check;
}
