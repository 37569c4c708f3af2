// What the scenes share: the music cues, the flicker, the flash fade and the swing, and
// the steps every scene's start and stop make on the demo's tables.
#pragma once

#include "content/DemoTimeline.h"
#include "content/TextureSlots.h"
#include "music/MusicKit.h"
#include "scenes/Overlay.h"
#include "scenes/base/AppState.h"
#include "scenes/base/Scene.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

// One entry per song channel: 1 when the row now heard starts a note there.
using NoteFlags = std::array<std::int32_t, kMaxNoteChannels>;
// Asked once per update by the scenes that follow the music; an empty source means silence.
using NoteFlagSource = std::function<NoteFlags()>;

// The flags of the row now heard; channels the song does not have read as no note.
NoteFlags songNoteFlags(MusicSong* song);

// Paces the noise overlay: one orientation change once more than about 15.75 ms have gathered.
struct Flicker {
    float timer = 0.0f;
    float targetAlpha = 0.0f;

    void update(OverlaySprite& sprite, float frameStep);
};

// The white flash: a cue switches it on, it fades out in 5 frame steps.
// A cue during the fade lets the fade run on.
struct FlashFade {
    bool active = false;
    float level = 1.0f;

    void update(FlashOverlay& flash, float frameStep);
};

// Moves `value` by `delta` up to `high` while rising and down to `low` while falling, and turns
// where it would pass a bound (stopping on it): the breathing and beating of the overlays.
void swing(float& value, bool& falling, float delta, float low, float high);

// A scene of this demo: named and timed by its entry of the timeline, reads
// the demo's tables by position, and never through an entry that is not there.
class DemoScene : public Scene {
public:
    void setup() override;

protected:
    explicit DemoScene(TimelineEntry entry) : entry(entry) {}

    float frameStep() const { return state ? state->frameStep : 0.0f; }
    // Null when the list has no such entry.
    Texture* texture(std::uint32_t index) const;
    Mesh* mesh(std::uint32_t index) const;
    // The OpenGL name of an entry, 0 when there is none.
    std::uint32_t glNameOf(std::uint32_t index) const;
    // The index one further, held inside the texture list.
    std::uint32_t nextTextureIndex(std::uint32_t index) const;

    // Every scene's start makes the texture objects of the whole list ...
    void createTextures() const;
    // ... and its stop deletes them again.
    void deleteTextures() const;
    // Make and drop the texture objects of the meshes first..last, where they exist.
    void uploadMeshTextures(std::uint32_t first, std::uint32_t last) const;
    void deleteMeshTextures(std::uint32_t first, std::uint32_t last) const;
    void drawMeshes(std::uint32_t first, std::uint32_t last) const;

private:
    TimelineEntry entry;
};

// Binds the texture, or none when there is no texture.
void bindImage(const Texture* texture);
// One full-screen quad of the texture (none: unbound); colour and blending are the caller's.
void drawScreenImage(const Texture* texture);
// Multiplies the picture by each image in turn: white keeps it, black blackens it.
void multiplyPass(std::initializer_list<const Texture*> images);

// Smooth shading, depth test with GL_LEQUAL, nicest perspective correction.
void set3DStartState();
