// Base of the demo's scenes: a name, a length, the shared tables and the
// five operations through which the timeline drives a scene.
#pragma once

#include <cstdint>

struct AppState;
class Texture;
class Mesh;

class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Scenes are owned and destroyed through this base.
    virtual ~Scene() = default;

    virtual void setup() {}
    virtual void start() {}
    virtual void stop() {}
    virtual void update() {}
    virtual void render() {}

    void setName(const char* newName) { name = newName; }
    const char* getName() const { return name; }
    void setLength(float seconds) { length = seconds; }
    float getLength() const { return length; }
    void setTextures(std::uint32_t count, Texture* const* list) {
        textureCount = count;
        textures = list;
    }
    void setMeshes(std::uint32_t count, Mesh* const* list) {
        meshCount = count;
        meshes = list;
    }
    void setState(AppState* newState) { state = newState; }

protected:
    // Borrowed from the demo, which fills them before the scenes are set up.
    Texture* const* textures = nullptr;
    Mesh* const* meshes = nullptr;
    std::uint32_t textureCount = 0;
    std::uint32_t meshCount = 0;
    const char* name = "Undefined";
    float length = 5.0f;
    AppState* state = nullptr;
};
