// Drawing under a real OpenGL context (Mesa under Xvfb), read back with
// glReadPixels.
#include "MeshFixture.h"

#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "tests/support/GlTestContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test draws a mesh or texture through immediate OpenGL calls, then checks pixels read from
// the back buffer and the GL state left behind. One context of 64 x 64 pixels serves the whole
// suite, so GL state carries over from test to test, and SetUp puts back what the checks depend on
// before each one. The projection maps 0..1 to the full viewport, so the unit square from square()
// covers every pixel and a position p lands near pixel 64 * p. For a textured mesh the order is
// setTexture, setMaterial, uploadTexture, draw, then deleteTexture while the context is still
// there.
constexpr int kSide = 64;
using Rgb = std::array<int, 3>;

class DrawTest : public ::testing::Test {
protected:
    // Runs once before the first test; an empty string means the context is open, anything else is
    // the reason it is not.
    static void SetUpTestSuite() { whyNot = openGlTestContext(kSide, kSide); }

    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no GL call is made without a
        // context.
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Lighting would replace the plain colours the pixel checks expect. Colour material and
        // texturing start off, so a test that finds them on knows that draw() did it.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_COLOR_MATERIAL);
        // Flat on purpose: the untextured test expects GL_SMOOTH afterwards, which can then only
        // come from draw().
        glShadeModel(GL_FLAT);
        // White leaves texels unchanged when the texture is multiplied by the current colour,
        // which is GL's default.
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Coordinates count from the bottom left, as in GL, so a small y is the bottom of the square.
    // One RGBA pixel is exactly 4 bytes, so the default pack alignment adds no padding.
    static Rgb pixelAt(int x, int y) {
        glFinish();
        glReadBuffer(GL_BACK);
        std::uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    // The tolerance of 8 steps per channel absorbs rounding and slight blending by the texture
    // filter: 0.7 * 255 = 178.5 may read as 178 or 179.
    static void expectColour(int x, int y, Rgb expected, const char* what) {
        const Rgb actual = pixelAt(x, y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 8)
                << what << " at " << x << "," << y << " channel " << i;
    }

    static bool enabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

    // Starts at zero because GL_CURRENT_NORMAL fills just three of the four values;
    // GL_CURRENT_COLOR fills all four.
    static std::array<float, 4> current(GLenum what) {
        std::array<float, 4> value{};
        glGetFloatv(what, value.data());
        return value;
    }

    // Shared by the suite, since the context is opened once and each SetUp has to know the
    // outcome.
    static inline std::string whyNot;
};

// A unit square of two triangles with texture coordinates at its corners.
Mesh square() {
    return meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
                  {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
}

// Rows in memory order, the first row at t = 0 (the bottom of the square).
std::unique_ptr<Texture> textureOf(int width, int height, int bits,
                                   std::vector<std::uint8_t> pixels) {
    auto texture = std::make_unique<Texture>();
    texture->setImage(width, height, bits, std::move(pixels));
    return texture;
}

// 8 x 8, one colour per quarter: red, green at the bottom; blue, yellow on top.
std::unique_ptr<Texture> quartersTexture() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Rows 0 to 3 come first in memory and so form the bottom half. Each texel covers 8 x
            // 8 pixels of the viewport, and the sample points 16 and 48 lie well inside a quarter,
            // where neighbouring texels have the same colour.
            const Rgb colour = y < 4 ? (x < 4 ? Rgb{255, 0, 0} : Rgb{0, 255, 0})
                                     : (x < 4 ? Rgb{0, 0, 255} : Rgb{255, 255, 0});
            for (int c : colour)
                pixels.push_back(static_cast<std::uint8_t>(c));
        }
    return textureOf(8, 8, 24, pixels);
}

TEST_F(DrawTest, UntexturedMeshShowsTheMaterialColourWhereItsTrianglesAre) {
    Mesh triangle = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    Material steel;
    steel.setColour(0.7f, 0.2f, 0.1f);
    triangle.setMaterial(&steel);
    triangle.draw();

    // The triangle covers x + y < 1. Pixel 10 lies at about 0.16, a sum of 0.33 and inside; pixel
    // 54 lies at about 0.85, a sum of 1.70 and outside.
    expectColour(10, 10, {178, 51, 25}, "inside");
    expectColour(54, 54, {0, 0, 0}, "outside");
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    EXPECT_EQ(current(GL_CURRENT_COLOR), (std::array<float, 4>{0.7f, 0.2f, 0.1f, 1.0f}));
    GLint shading = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    EXPECT_EQ(shading, GL_SMOOTH);
}

TEST_F(DrawTest, MeshWithoutMaterialIsGrey) {
    Mesh mesh = square();
    mesh.draw();
    expectColour(32, 32, {128, 128, 128}, "default colour");
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL));
}

TEST_F(DrawTest, TexturedMeshShowsTheTexture) {
    Mesh mesh = square();
    Material picture;
    picture.setTexturePath("data\\textures\\quarters.tga");
    picture.setTexture(quartersTexture());
    mesh.setMaterial(&picture);
    mesh.uploadTexture();
    // Zero is GL's default texture, so without this check the binding comparison below could pass
    // as 0 == 0.
    ASSERT_NE(picture.texture()->glName(), 0u);
    mesh.draw();

    expectColour(16, 16, {255, 0, 0}, "bottom left");
    expectColour(48, 16, {0, 255, 0}, "bottom right");
    expectColour(16, 48, {0, 0, 255}, "top left");
    expectColour(48, 48, {255, 255, 0}, "top right");
    EXPECT_FALSE(enabled(GL_TEXTURE_2D)) << "texturing is switched off after the mesh";
    EXPECT_FALSE(enabled(GL_COLOR_MATERIAL));
    EXPECT_EQ(current(GL_CURRENT_COLOR), (std::array<float, 4>{1, 1, 1, 1}))
        << "a textured mesh sets no colour";
    // Switching texturing off does not unbind the texture, so the binding still tells which one
    // the mesh used.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), picture.texture()->glName());
    mesh.deleteTexture();
}

TEST_F(DrawTest, TexturesOfEveryDepthAndOddRowLengths) {
    struct Case {
        const char* what;
        int width;
        int height;
        int bits;
        std::vector<std::uint8_t> pixels;
        Rgb bottom;
        Rgb top;
    };
    const Case cases[] = {
        // Rows of 9 bytes: read with 4-byte row alignment the top row would be
        // taken from the wrong bytes, and beyond the buffer.
        {"rgb, 3 x 2",
         3,
         2,
         24,
         {255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0},
         {255, 0, 0},
         {0, 255, 0}},
        {"grey, 3 x 2, shown as grey",
         3,
         2,
         8,
         {100, 100, 100, 200, 200, 200},
         {100, 100, 100},
         {200, 200, 200}},
        {"rgba, 1 x 2, alpha not used",
         1,
         2,
         32,
         {10, 20, 250, 0, 250, 20, 10, 0},
         {10, 20, 250},
         {250, 20, 10}},
    };
    for (const Case& c : cases) {
        // Wipes the previous case's picture, which could otherwise pass for this one if nothing
        // were drawn.
        glClear(GL_COLOR_BUFFER_BIT);
        Mesh mesh = square();
        Material picture;
        picture.setTexturePath("t.tga");
        picture.setTexture(textureOf(c.width, c.height, c.bits, c.pixels));
        mesh.setMaterial(&picture);
        mesh.uploadTexture();
        mesh.draw();
        // Sampled at the middle of a texel column, so the linear filter keeps it.
        const int x = (kSide / c.width) / 2 + (c.width - 1) * (kSide / c.width);
        // For width 3, x = 21 / 2 + 2 * 21 = 52, which is 2.46 texels across, close to the third
        // texel's centre at 2.5. Row 16 lies 0.516 texels up, so a linear filter mixes in under 2%
        // of the other row, at most 4 steps of 255.
        expectColour(x, kSide / 4, c.bottom, c.what);
        expectColour(x, 3 * kSide / 4, c.top, c.what);
        mesh.deleteTexture();
    }
}

TEST_F(DrawTest, TextureFileWithoutLoadedImageDrawsInTheMaterialColour) {
    Mesh mesh = square();
    Material missing;
    missing.setTexturePath("data\\textures\\missing.tga");
    missing.setColour(0.0f, 1.0f, 0.0f);
    mesh.setMaterial(&missing);
    // With a path but no image set, both the upload and the later delete must cope with having no
    // texture to work on.
    mesh.uploadTexture();
    mesh.draw();
    mesh.deleteTexture();
    expectColour(32, 32, {0, 255, 0}, "untextured");
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL));
}

TEST_F(DrawTest, MeshWithoutFacesStillSetsTheState) {
    Mesh empty;
    Material flat;
    empty.setMaterial(&flat);
    empty.draw();
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL));

    Material picture;
    picture.setTexturePath("t.tga");
    picture.setTexture(quartersTexture());
    empty.setMaterial(&picture);
    // Switched on by hand, because SetUp left it off and the check below would then hold even if
    // draw() did nothing.
    glEnable(GL_TEXTURE_2D);
    empty.draw();
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
}

TEST_F(DrawTest, NormalsSentFollowTheReadyFlags) {
    Mesh tilted = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}});

    // A marker to recognise: the current normal stays until another is sent. The triangle's own
    // normal is (0, -0.707, 0.707) up to its sign, so 0.5 in z cannot come from the mesh.
    glNormal3f(0.3f, 0.4f, 0.5f);
    tilted.draw();
    EXPECT_EQ(current(GL_CURRENT_NORMAL)[2], 0.5f) << "no normal sent";

    tilted.computeFaceNormals();
    tilted.draw();
    const Mesh::Vec3 face = tilted.faceNormals()[0];
    EXPECT_EQ(current(GL_CURRENT_NORMAL)[1], face.y) << "the face normal";

    // Vertex normals win; mark the last corner's so it can be told apart.
    tilted.computeVertexNormals();
    tilted.draw();
    const Mesh::Vec3 corner = tilted.vertexNormals()[2];
    EXPECT_EQ(current(GL_CURRENT_NORMAL)[2], corner.z) << "the last corner's normal";
}

TEST_F(DrawTest, FaceOutsideTheStorageIsNotDrawn) {
    Mesh mesh = square();
    // Makes room for one face in place of the square's two; its third index, 99, is far beyond the
    // four vertices.
    mesh.allocFaces(1);
    mesh.addFace(0, 1, 99);
    mesh.draw();
    // This pixel lies in the lower right triangle of the original square, so it would also show an
    // old face that was still drawn.
    expectColour(40, 20, {0, 0, 0}, "nothing drawn");
}

// The overlays bind a texture by its name, not through the record, and other
// textures may be made and bound between its upload and its drawing.
TEST_F(DrawTest, TextureBoundByNameShowsItsImage) {
    const std::unique_ptr<Texture> quarters = quartersTexture();
    quarters->upload();
    const std::unique_ptr<Texture> other = textureOf(1, 1, 24, {9, 9, 9});
    other->upload();
    const std::uint32_t name = quarters->glName();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // An upload leaves its own texture bound, so the later one is current here and the first must
    // be bound again before drawing.
    EXPECT_EQ(static_cast<std::uint32_t>(bound), other->glName()) << "the binding stays";

    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    // Each glVertex takes the texture coordinate set last, so the coordinate has to come before
    // its corner.
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    expectColour(16, 16, {255, 0, 0}, "bottom left");
    expectColour(48, 48, {255, 255, 0}, "top right");
    quarters->deleteGLTexture();
    other->deleteGLTexture();
}

TEST_F(DrawTest, UploadMakesAFreshNameEachTime) {
    Texture texture;
    texture.upload();
    const std::uint32_t empty = texture.glName();
    EXPECT_NE(empty, 0u);
    // glIsTexture is true only once a name has been bound, so upload() must have bound it as well
    // as reserved it.
    EXPECT_TRUE(glIsTexture(empty)) << "without pixels: an empty texture object";

    Texture image = std::move(*quartersTexture());
    image.upload();
    const std::uint32_t first = image.glName();
    // The record holds one name, so after a second upload the first is known only to whoever saved
    // it.
    image.upload();
    const std::uint32_t second = image.glName();
    EXPECT_NE(first, second);
    EXPECT_TRUE(glIsTexture(first)) << "the earlier name stays allocated";
    image.deleteGLTexture();
    EXPECT_FALSE(glIsTexture(second));
    // After the delete glName() still returns the old number, so a nonzero name does not prove
    // that the texture exists.
    EXPECT_EQ(image.glName(), second) << "the name is kept";
    // Neither name is freed by the delete above, so both are released by hand.
    const std::uint32_t names[2] = {first, empty};
    glDeleteTextures(2, names);
    // GL keeps an error until it is asked for, so this covers every call since the last query, not
    // just the delete.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
