// The demo: the application object that carries the content tables, the
// loading steps and the timeline that plays the scene table.
#pragma once

#include "app/GLApplication.h"
#include "app/NameList.h"
#include "demo_engine/io/FileSource.h"
#include "gfx/Material.h"
#include "scenes/base/Scene.h"

#include <cstdint>
#include <memory>
#include <vector>

class ImageFiles;
class Mesh;
class Texture;

inline constexpr const char* kSongFileName = "hell_upon_us.xm";

class Demo : public GLApplication {
public:
    Demo();
    ~Demo() override;

    // Builds the tables and starts reading the texture list and the material
    // textures on worker threads; it runs before the window opens, so that
    // the reading overlaps the window and its context. Shows nothing.
    bool readAhead();
    // Loads the song and builds the tables, unless read-ahead built them.
    // Without a song it says so and goes on; the demo then runs without music.
    bool init();
    // The loading steps, in the order the entry point calls them.
    bool loadTextures();
    bool loadModels();
    bool loadMaterialTextures();
    bool prepareFirstMesh();

    // Lets go of everything the loading steps made (the current scene is
    // stopped), so that they can run again in the open window.
    void unloadContent();
    // Sets up every scene of the table and starts the first.
    bool setupScenes();
    // Draws the first frame of every scene once where it leaves no pixel (a
    // one-pixel viewport, cleared by the first frame), the later scenes with
    // stand-ins for their textures, so that the driver makes its programs for
    // their states now rather than in a scene's first frame. Puts the OpenGL
    // state back as it was.
    bool warmUpScenes();
    // The timeline: demo time from the clock, at most one scene switch, then
    // the current scene's update and render.
    void frame(float frameStep) override;
    // Back to the state right after the scenes were set up: fresh scenes,
    // the first one started, the clock at its beginning. The content stays.
    void restartTimeline();
    // The state a straight run has right after its switch to scene `index`
    // at demo time `switchTime`: fresh scenes, that one started, the nominal
    // end and the start of the scene as the timeline keeps them. The ticks of
    // the clock are the caller's.
    void restartTimelineAt(std::uint32_t index, float switchTime);
    // The nominal end of each scene, added up as the timeline adds them.
    std::vector<float> sceneEnds() const;

    // The demo time the timeline reads at `tick`, for a loop begun at `startTime`.
    static float demoTimeAt(std::uint32_t tick, float startTime);
    // The scenes' lengths added up, once they are set up.
    float timelineLength() const;
    std::uint32_t sceneCount() const { return static_cast<std::uint32_t>(sceneTable.size()); }
    std::uint32_t currentSceneIndex() const { return currentScene; }

protected:
    // Owned: the scenes in playing order, and every texture and mesh of the
    // shared lists. The scenes borrow the lists as arrays of pointers.
    std::vector<std::unique_ptr<Scene>> sceneTable;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::uint32_t currentScene = 0;

    // The content: where the files come from, which files, and the scale and
    // material of each mesh by its position in the mesh table.
    std::unique_ptr<FileSource> fileSource;
    NameList textureNames;
    NameList modelNames;
    std::vector<float> scales;
    std::vector<std::unique_ptr<Material>> materials;

private:
    void releaseContent();
    // The scene table in playing order, each scene as constructed.
    void makeScenes();
    // Sets up every scene and starts the one given.
    bool setUpScenesStarting(std::uint32_t first);
    // The scene table, the file source, the name lists, scales and materials.
    void buildContentTables();
    std::vector<const char*> materialTexturePaths() const;
    // What read-ahead started, or the same work started now.
    std::unique_ptr<ImageFiles> textureImages();
    std::unique_ptr<ImageFiles> materialImages();

    std::vector<Texture*> textureList;
    std::vector<Mesh*> meshTable;
    // Last, so that they end before the file source and names they read.
    std::unique_ptr<ImageFiles> pendingTextures;
    std::unique_ptr<ImageFiles> pendingMaterialTextures;
};
