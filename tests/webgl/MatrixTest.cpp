// The matrices of the browser's fixed-function layer against those of the
// system's OpenGL (Mesa) for the same calls: bit for bit, since every vertex
// of the browser's picture goes through them.
#include "webgl/Matrix.h"
#include "tests/support/GlTestContext.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// One matrix call, made on both sides.
struct Call {
    // Multiplies OpenGL's current matrix in place, so it needs a current context, while the other
    // side only returns its matrix and leaves the multiplying to the test.
    std::function<void()> gl;
    std::function<Matrix()> ours;
};

Call translate(float x, float y, float z) {
    return {[=] { glTranslatef(x, y, z); }, [=] { return translation(x, y, z); }};
}

Call rotate(float degrees, float x, float y, float z) {
    return {[=] { glRotatef(degrees, x, y, z); }, [=] { return rotation(degrees, x, y, z); }};
}

Call ortho(float left, float right, float bottom, float top) {
    return {[=] { glOrtho(left, right, bottom, top, 0.0, 1.0); },
            [=] { return orthographic(left, right, bottom, top, 0.0f, 1.0f); }};
}

Call perspectiveOf(double fieldOfView, double aspect, double nearPlane, double farPlane) {
    return {[=] { gluPerspective(fieldOfView, aspect, nearPlane, farPlane); },
            [=] { return perspective(fieldOfView, aspect, nearPlane, farPlane); }};
}

// The calls run in the order listed, each multiplied on the right, so the last one listed acts
// first on a vertex.
struct Case {
    const char* what;
    std::vector<Call> calls;
};

} // namespace

TEST(WebGlMatrix, TheDemosMatrixCallsComeOutAsMesasBitForBit) {
    // Must come before any gl call: it makes the context current, and any text it returns is the
    // reason for failing.
    ASSERT_EQ(openGlTestContext(64, 64), "");
    // The float 0.1 widened to double is not the double 0.1, and the difference could reach the
    // last bits of a projection compared exactly.
    const double nearPlane = static_cast<double>(0.1f);
    const std::vector<Case> cases = {
        {"the demo's projection", {perspectiveOf(45.0, 800.0 / 600.0, nearPlane, 400.0)}},
        {"a window of another shape", {perspectiveOf(45.0, 1280.0 / 720.0, nearPlane, 400.0)}},
        {"the overlay's 2D pass", {ortho(0.0f, 800.0f, 600.0f, 0.0f)}},
        {"the gear",
         {translate(1.0f, 1.0f, -28.0f), rotate(145.0f, 1.0f, 0.0f, 0.0f),
          rotate(-25.0f, 0.0f, 1.0f, 0.0f), rotate(37.3f, 0.0f, 0.0f, 1.0f)}},
        {"a room shot",
         {translate(-3.5f, 12.25f, -61.0f), rotate(-72.0f, 1.0f, 0.0f, 0.0f),
          rotate(180.0f, 0.0f, 1.0f, 0.0f), rotate(-213.7f, 0.0f, 0.0f, 1.0f)}},
        {"turns about negative axes",
         {rotate(33.0f, 0.0f, 0.0f, -1.0f), rotate(12.0f, -2.0f, 0.0f, 0.0f),
          rotate(-81.0f, 0.0f, -0.5f, 0.0f)}},
        {"a turn about a slanted axis",
         {rotate(29.0f, 1.0f, 2.0f, 3.0f), translate(4.0f, -5.0f, 6.0f)}},
        {"a turn about no axis", {rotate(29.0f, 0.0f, 0.0f, 0.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The projections are built on this stack too; the mode selects which matrix the calls
        // change, not how they compute it.
        glMatrixMode(GL_MODELVIEW);
        // OpenGL keeps its matrix from one case to the next, so both sides have to start again
        // from the identity.
        glLoadIdentity();
        Matrix ours = identityMatrix();
        for (const Call& call : c.calls) {
            call.gl();
            // The new matrix goes on the right, as OpenGL does it; swapping the operands would
            // turn first and move afterwards in a different order.
            ours = multiply(ours, call.ours());
        }
        Matrix mesa{};
        glGetFloatv(GL_MODELVIEW_MATRIX, mesa.data());
        // OpenGL returns the matrix column by column, so equal elements also prove that ours has
        // the same layout.
        for (std::size_t i = 0; i < mesa.size(); ++i)
            EXPECT_EQ(ours[i], mesa[i]) << "element " << i;
    }
}

TEST(WebGlMatrix, NormalsTurnWithTheModelviewAsMesaLightsThem) {
    // A turn and a translation: the normal matrix is the turn itself.
    const Matrix m = multiply(translation(3.0f, -2.0f, 5.0f), rotation(90.0f, 0.0f, 0.0f, 1.0f));
    // A quarter turn about z takes the x axis to the y axis, and the translation must leave no
    // trace. The tolerance allows for a cosine of 90 degrees that is not quite zero.
    const auto n = transformNormal(normalMatrix(m), 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(n[0], 0.0f, 1e-6f);
    EXPECT_NEAR(n[1], 1.0f, 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
    // A stretch along x leans the normal of a slanted plane towards y.
    Matrix stretch = identityMatrix();
    stretch[0] = 2.0f;
    // Normals go through the inverse transpose, so doubling x halves the normal's x: (1, 1, 0)
    // becomes (0.5, 1, 0). The plane's direction (1, -1) stretches to (2, -1), and 2 * 0.5 - 1 = 0
    // keeps the two perpendicular. The result is not scaled back to unit length.
    const auto slanted = transformNormal(normalMatrix(stretch), 1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(slanted[0], 0.5f);
    EXPECT_FLOAT_EQ(slanted[1], 1.0f);
}
