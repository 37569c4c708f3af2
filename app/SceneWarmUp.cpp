// The warm-up step: every scene's first frame drawn once before the demo runs.
// Mesa's llvmpipe, like many drivers, compiles a program for each combination
// of fixed-function state the first time it draws with it, which took several
// milliseconds out of the first frame of the gear and the rooms.
#include "app/Demo.h"

#include "gfx/Texture.h"

#include <GL/gl.h>

#include <array>

namespace {

// The matrices and every attribute group as they were, put back on destruction.
// The matrices are copied rather than pushed: the projection stack may be only
// two deep, and the scenes push it themselves.
class SavedGLState {
public:
    SavedGLState() {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        for (std::size_t i = 0; i < kMatrices.size(); ++i)
            glGetFloatv(kMatrices[i].query, matrices[i].data());
    }
    ~SavedGLState() {
        for (std::size_t i = 0; i < kMatrices.size(); ++i) {
            glMatrixMode(kMatrices[i].mode);
            glLoadMatrixf(matrices[i].data());
        }
        glPopAttrib(); // the matrix mode with the transform group
    }
    SavedGLState(const SavedGLState&) = delete;
    SavedGLState& operator=(const SavedGLState&) = delete;

private:
    struct Matrix {
        GLenum mode;
        GLenum query;
    };
    static constexpr std::array<Matrix, 3> kMatrices{{{GL_MODELVIEW, GL_MODELVIEW_MATRIX},
                                                      {GL_PROJECTION, GL_PROJECTION_MATRIX},
                                                      {GL_TEXTURE, GL_TEXTURE_MATRIX}}};
    std::array<std::array<GLfloat, 16>, kMatrices.size()> matrices{};
};

// A texture the driver samples as it samples this one (the same format,
// filters and wrapping, sides a power of two like all of ours) in 2 x 2
// texels, or one without an image like this one.
std::unique_ptr<Texture> standInFor(const Texture& texture) {
    auto standIn = std::make_unique<Texture>();
    if (texture.hasCompleteImage()) {
        constexpr int kSide = 2;
        const auto bytes = static_cast<std::size_t>(kSide * kSide * texture.bitsPerPixel() / 8);
        standIn->setImage(kSide, kSide, texture.bitsPerPixel(), std::vector<std::uint8_t>(bytes));
    }
    return standIn;
}

} // namespace

bool Demo::warmUpScenes() {
    if (sceneTable.empty())
        return true;
    // Stand-ins, so that no scene start here copies the whole list.
    std::vector<std::unique_ptr<Texture>> standIns;
    std::vector<Texture*> standInList;
    for (const Texture* texture : textureList) {
        standIns.push_back(standInFor(*texture));
        standInList.push_back(standIns.back().get());
    }
    const SavedGLState saved;
    glViewport(0, 0, 1, 1);
    // The first scene is running already, on its own textures.
    sceneTable.front()->render();
    for (std::size_t index = 1; index < sceneTable.size(); ++index) {
        Scene& scene = *sceneTable[index];
        scene.setTextures(static_cast<std::uint32_t>(standInList.size()), standInList.data());
        scene.start();
        scene.render();
        scene.stop();
        scene.setTextures(static_cast<std::uint32_t>(textureList.size()), textureList.data());
    }
    return true;
}
