// The demo's tables as the scenes see them, filled with small fixture
// textures and meshes, and a scripted music cue source.
#pragma once

#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "scenes/SceneKit.h"
#include "scenes/base/AppState.h"
#include "tests/scenes/GlContext.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

// What the song plays now, as the test says.
struct ScriptedCues {
    // One entry per channel, zero meaning that nothing plays there.
    NoteFlags flags{};

    NoteFlagSource source() {
        // The returned function holds a pointer to this object and copies the flags at each call.
        // A scene built earlier therefore sees a later play(), and this object must outlive every
        // use of the function.
        return [this] { return flags; };
    }
    // The flag stays set over any number of updates until silence() clears all channels.
    void play(std::size_t channel) { flags[channel] = 1; }
    void silence() { flags = {}; }
};

class SceneTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kTextureCount = textureslot::kCount;
    static constexpr std::uint32_t kMeshCount = 20;

    // A failed ASSERT returns from here at once, so no GL call is made without a context. White in
    // each slot is neutral for a multiplied image, which lets a test replace only the textures it
    // is about.
    void SetUp() override {
        const std::string failure = openTestContext();
        ASSERT_TRUE(failure.empty()) << failure;
        resetGlState();
        for (std::uint32_t i = 0; i < kTextureCount; ++i) {
            setTexture(i, makeSolidTexture(kWhite));
        }
    }

    // The owner and the raw pointer change together, because the assignment destroys the previous
    // texture and would leave the old pointer dangling. The index must be below kTextureCount;
    // nothing checks it.
    void setTexture(std::uint32_t index, std::unique_ptr<Texture> texture) {
        ownedTextures[index] = std::move(texture);
        textureList[index] = ownedTextures[index].get();
    }

    // A white box around the room's origin, large enough to fill every shot's view.
    void putBoxAt(std::uint32_t index) {
        auto box = std::make_unique<Mesh>();
        constexpr float kHalf = 150.0f;
        box->allocVertices(8);
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the signs of x, y and z: i = 5 sets bits 1 and 4 and gives
            // (150, -150, 150).
            box->addVertex(i & 1 ? kHalf : -kHalf, i & 2 ? kHalf : -kHalf, i & 4 ? kHalf : -kHalf);
            box->addTexCoord(0.0f, 0.0f);
        }
        // Two triangles for each side, as indices into the eight corners. The first pair uses
        // corners 0 to 3, where bit 4 is clear, so it is the side at z = -150.
        constexpr std::array<std::array<std::uint32_t, 3>, 12> kFaces{{{0, 1, 3},
                                                                       {0, 3, 2},
                                                                       {4, 6, 7},
                                                                       {4, 7, 5},
                                                                       {0, 4, 5},
                                                                       {0, 5, 1},
                                                                       {2, 3, 7},
                                                                       {2, 7, 6},
                                                                       {0, 2, 6},
                                                                       {0, 6, 4},
                                                                       {1, 5, 7},
                                                                       {1, 7, 3}}};
        box->allocFaces(std::uint32_t(kFaces.size()));
        for (const auto& face : kFaces) {
            box->addFace(face[0], face[1], face[2]);
        }
        box->setMaterial(&whiteMaterial);
        box->computeFaceNormals();
        // The pointer is taken before the move empties box. Moving the unique_ptr does not move
        // the mesh, so the entry stays valid even when the vector grows.
        meshList[index] = box.get();
        ownedMeshes.push_back(std::move(box));
    }

    // setup, the demo's tables, start: as the timeline does it.
    void startScene(Scene& scene, float frameStep = 0.1f) {
        // The box's material gets its colour here, so a scene that draws the box has to be started
        // through this method.
        whiteMaterial.setColour(1.0f, 1.0f, 1.0f);
        state.frameStep = frameStep;
        scene.setup();
        // The scene is handed addresses of fixture members, not of temporaries, so they remain
        // valid while the test body uses the scene.
        scene.setState(&state);
        scene.setMeshes(kMeshCount, meshList.data());
        scene.setTextures(kTextureCount, textureList.data());
        scene.start();
    }

    void runUpdates(Scene& scene, int count) {
        for (int i = 0; i < count; ++i) {
            scene.update();
        }
    }

    AppState state;
    std::array<std::unique_ptr<Texture>, kTextureCount> ownedTextures;
    std::array<Texture*, kTextureCount> textureList{};
    std::vector<std::unique_ptr<Mesh>> ownedMeshes;
    // Entries start as null, and a test fills only the meshes it needs; the scenes are given the
    // full table of twenty with its gaps.
    std::array<Mesh*, kMeshCount> meshList{};
    Material whiteMaterial;
    ScriptedCues cues;
};
