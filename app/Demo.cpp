/*
 * Plays a table of scenes against the clock and looks after the content they draw. The scenes,
 * textures and meshes are owned here, while the scenes work on borrowed pointer arrays, so
 * setupScenes has to follow the loading steps. After that, frame turns ticks into demo time, moves
 * to the next scene once the current one's end has passed, and updates and renders it. A restart
 * replaces the scene objects and the clock values but keeps the loaded content; unloading drops
 * the file source too, which makes init build the tables again.
 */
#include "app/Demo.h"

#include "app/ImageFiles.h"
#include "app/SongHandle.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "music/MusicKit.h"
#include "system/Clock.h"
#include "system/MessageBox.h"

#include <GL/gl.h>

MusicSong* songHandle = nullptr;

namespace {

// Has to equal the factor GLApplication applies to the start tick, since demoTimeAt subtracts that
// start time from a tick scaled here.
constexpr double kMillisecond = static_cast<double>(0.001f);

template <typename T>
std::vector<T*> borrowedPointers(const std::vector<std::unique_ptr<T>>& owned) {
    std::vector<T*> pointers;
    pointers.reserve(owned.size());
    for (const auto& item : owned)
        pointers.push_back(item.get());
    return pointers;
}

} // namespace

Demo::Demo() = default;

Demo::~Demo() {
    releaseContent();
}

void Demo::releaseContent() {
    // The pending readers go first: they use the file source, which unloadContent destroys after
    // this call.
    pendingTextures.reset();
    pendingMaterialTextures.reset();
    // Textures, then meshes, then the scenes that borrowed them.
    textureList.clear();
    textures.clear();
    meshTable.clear();
    meshes.clear();
    materials.clear();
    sceneTable.clear();
}

void Demo::unloadContent() {
    if (!sceneTable.empty())
        sceneTable[currentScene]->stop();
    currentScene = 0;
    releaseContent();
    fileSource.reset();
}

bool Demo::init() {
    songHandle = musickit::loadSong(kSongFileName, 0);
    if (!songHandle)
        showMessageBox("Error loading song");
    if (!fileSource)
        buildContentTables();
    glEnable(GL_DEPTH_TEST);
    return songHandle != nullptr;
}

bool Demo::setupScenes() {
    return setUpScenesStarting(0);
}

bool Demo::setUpScenesStarting(std::uint32_t first) {
    textureList = borrowedPointers(textures);
    meshTable = borrowedPointers(meshes);
    for (std::size_t index = 0; index < sceneTable.size(); ++index) {
        Scene& scene = *sceneTable[index];
        scene.setup();
        scene.setState(state.get());
        scene.setMeshes(static_cast<std::uint32_t>(meshTable.size()), meshTable.data());
        scene.setTextures(static_cast<std::uint32_t>(textureList.size()), textureList.data());
        // For a later scene the end stored here is just its own length; restartTimelineAt replaces
        // it with the running sum.
        if (index == first) {
            scene.start();
            if (state)
                state->sceneEnd = scene.getLength();
        }
    }
    return true;
}

float Demo::demoTimeAt(std::uint32_t tick, float startTime) {
    return static_cast<float>(static_cast<double>(tick) * kMillisecond -
                              static_cast<double>(startTime));
}

float Demo::timelineLength() const {
    const std::vector<float> ends = sceneEnds();
    return ends.empty() ? 0.0f : ends.back();
}

void Demo::restartTimeline() {
    restartTimelineAt(0, 0.0f);
}

void Demo::restartTimelineAt(std::uint32_t index, float switchTime) {
    if (!state)
        return;
    // Stopped before makeScenes destroys the scene objects.
    if (!sceneTable.empty())
        sceneTable[currentScene]->stop();
    makeScenes();
    currentScene = 0;
    static_cast<DemoClock&>(*state) = DemoClock{};
    state->frameCount = 0;
    state->running = true;
    if (index >= sceneTable.size())
        index = 0;
    setUpScenesStarting(index);
    if (sceneTable.empty())
        return;
    // As the switch of the timeline leaves it, without the scenes between.
    currentScene = index;
    // With lengths 10, 20 and 15 the ends are 10, 30 and 45, so index 1 gives 30, as frame reaches
    // by adding 20 to 10.
    state->sceneEnd = sceneEnds()[index];
    state->sceneStart = switchTime;
    state->demoTime = switchTime;
}

std::vector<float> Demo::sceneEnds() const {
    std::vector<float> ends;
    float end = 0.0f;
    for (const auto& scene : sceneTable) {
        end += scene->getLength();
        ends.push_back(end);
    }
    return ends;
}

void Demo::frame(float) {
    if (!state)
        return;
    AppState& clock = *state;
    if (clock.running) {
        clock.demoTime = demoTimeAt(tickCount(), clock.startTime);
        // Strictly after the nominal end; the next end is the nominal sum of
        // lengths, so late switches never add up.
        if (!sceneTable.empty() && clock.demoTime > clock.sceneEnd) {
            sceneTable[currentScene]->stop();
            ++currentScene;
            if (currentScene >= sceneTable.size()) {
                // Demo time is not reset on a wrap: after a total of 45, a first scene of length
                // 10 ends at 55.
                currentScene = 0;
                if (!settings || !settings->loop)
                    clock.running = false;
            }
            clock.sceneEnd += sceneTable[currentScene]->getLength();
            clock.sceneStart = clock.demoTime;
            sceneTable[currentScene]->start();
        }
        clock.sceneTime = clock.demoTime - clock.sceneStart;
    }
    // Tested again because the switch above may just have ended the demo.
    if (clock.running && !sceneTable.empty()) {
        sceneTable[currentScene]->update();
        sceneTable[currentScene]->render();
    }
}
