/*
 * Checks how a mesh stores its corners and faces and how it derives normals from them, on small
 * shapes whose results can be worked out by hand and on one irregular mesh compared with a plain
 * second implementation. Corners and faces go in first, then computeFaceNormals runs, and
 * computeVertexNormals follows it, since the expected vertex normals are built from the unit face
 * normals. The tests on the MeshBoxes fixture also read shown, its list of message boxes, to see
 * which faces were reported for pointing at corners that were never filled.
 */
#include "MeshFixture.h"

#include "gfx/Mesh.h"
#include "tests/support/MessageBoxTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Vec3 = Mesh::Vec3;

// The tolerance is absolute and suits values around 1, such as the parts of a unit normal.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

// The vector must not be zero, or the division gives NaN.
Vec3 unit(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// For two unit normals this is the cosine of the angle between them: 1 for the same direction, 0
// at right angles, below 0 when turned further away.
float dot(const Vec3& p, const Vec3& q) {
    return p.x * q.x + p.y * q.y + p.z * q.z;
}

using MeshBoxes = MessageBoxTest;

TEST(MeshFill, StorageStartsWithItsDefaultsAndDropsWhatDoesNotFit) {
    Mesh mesh;
    mesh.allocVertices(2);
    mesh.allocFaces(1);
    EXPECT_EQ(mesh.vertexCount(), 2u);
    EXPECT_EQ(mesh.faceCount(), 1u);
    expectNear(mesh.positions()[1], {1, 1, 1}, "positions start at (1, 1, 1)");
    expectNear(mesh.vertexNormals()[1], {0, 0, 0}, "vertex normals start at zero");

    mesh.addVertex(1, 2, 3);
    mesh.addVertex(4, 5, 6);
    // Storage holds two vertices, so this third one is dropped and the count stays at 2. The third
    // texture coordinate and the second face below meet the same limit.
    mesh.addVertex(7, 8, 9);
    for (int i = 0; i < 3; ++i)
        mesh.addTexCoord(0.5f * i, 0.25f);
    mesh.addFace(0, 1, 1);
    mesh.addFace(1, 1, 0);
    EXPECT_EQ(mesh.verticesFilled(), 2u);
    EXPECT_EQ(mesh.texCoordsFilled(), 2u);
    EXPECT_EQ(mesh.facesFilled(), 1u);
    expectNear(mesh.positions()[1], {4, 5, 6}, "second vertex");
    EXPECT_EQ(mesh.texCoords()[1].u, 0.5f);
    EXPECT_EQ(mesh.faces()[0].c, 1u);

    // A new vertex list starts filling from its first entry again.
    mesh.allocVertices(1);
    EXPECT_EQ(mesh.verticesFilled(), 0u);
    EXPECT_EQ(mesh.texCoordsFilled(), 0u);
}

TEST(MeshScale, ScalesFilledPositionsOnly) {
    Mesh mesh;
    mesh.allocVertices(2);
    mesh.addVertex(10, 0, -5);
    // Only one of the two vertices is filled; the other keeps its starting value (1, 1, 1) instead
    // of becoming 0.3.
    mesh.scale(0.3f);
    expectNear(mesh.positions()[0], {3, 0, -1.5f}, "scaled");
    expectNear(mesh.positions()[1], {1, 1, 1}, "beyond verticesFilled untouched");
}

TEST(MeshNormals, FlatQuadSharesOneNormal) {
    Mesh quad = meshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    quad.computeFaceNormals();
    quad.computeVertexNormals();
    ASSERT_TRUE(quad.faceNormalsReady());
    ASSERT_TRUE(quad.vertexNormalsReady());
    // Counter-clockwise seen from +z: towards the viewer.
    expectNear(quad.rawFaceNormals()[0], {0, 0, 1}, "raw face 0");
    expectNear(quad.faceNormals()[0], {0, 0, 1}, "face 0");
    expectNear(quad.faceNormals()[1], {0, 0, 1}, "face 1");
    for (const Vec3& n : quad.vertexNormals())
        expectNear(n, {0, 0, 1}, "vertex");
}

TEST(MeshNormals, RawNormalKeepsTheCrossProductsLength) {
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), twice the triangle's
    // area of 3. Only the second list of normals is brought to length 1.
    Mesh big = meshOf({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{0, 1, 2}});
    big.computeFaceNormals();
    expectNear(big.rawFaceNormals()[0], {0, 0, 6}, "raw");
    expectNear(big.faceNormals()[0], {0, 0, 1}, "unit");
}

TEST(MeshNormals, CubeCornerPointsDiagonallyOutwards) {
    // Corner at the origin of a cube in the positive octant; the three faces
    // meet at right angles and face away from the cube.
    Mesh corner =
        meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 3, 2}, {0, 1, 3}});
    corner.computeFaceNormals();
    corner.computeVertexNormals();
    expectNear(corner.faceNormals()[0], {0, 0, -1}, "face in xy");
    expectNear(corner.faceNormals()[1], {-1, 0, 0}, "face in yz");
    expectNear(corner.faceNormals()[2], {0, -1, 0}, "face in xz");
    // The three face normals add up to (-1, -1, -1), so each part of the unit result is about
    // -0.577.
    expectNear(corner.vertexNormals()[0], unit({-1, -1, -1}), "corner");
}

TEST(MeshNormals, FaceTurnedBeyondRightAngleKeepsItsOwnNormal) {
    // Vertex 0 is shared by face 0 (normal +z) and face 1, folded over the x
    // axis so far that its normal is turned 120 degrees away.
    const float c = std::cos(1.0471976f), s = std::sin(1.0471976f);
    // With c = 0.5 and s = 0.866, face 1 has the edges (0, 0.5, 0.866) and (1, 0, 0) and the
    // normal (0, 0.866, -0.5). Its dot product with +z is -0.5, the cosine of 120 degrees.
    Mesh fold = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, c, s}}, {{0, 1, 2}, {0, 3, 1}});
    fold.computeFaceNormals();
    fold.computeVertexNormals();
    const Vec3 second = fold.faceNormals()[1];
    // Guards the setup: if the fold were not beyond a right angle, the checks below would test
    // something else.
    ASSERT_LT(dot(fold.faceNormals()[0], second), -0.4f);
    expectNear(fold.vertexNormals()[0], second, "second face's own normal");
    expectNear(fold.vertexNormals()[2], {0, 0, 1}, "vertex of the first face only");
}

TEST(MeshNormals, LastFaceAroundAVertexDecides) {
    // Around vertex 0: face 0 (+z), face 1 turned away (-z), then face 2.
    struct Case {
        const char* what;
        Vec3 lastCorner;
        bool smoothed;
    };
    // In the first case face 2 has the normal (0, 1, 0), whose dot product with +z is 0, so it
    // joins the sum. In the second it is (0, -1, -1) / sqrt(2), with a dot product of -0.71, and
    // it replaces the sum.
    const Case cases[] = {
        {"last face at right angles: smoothed over faces 0 and 2", {0, 0, 1}, true},
        {"last face turned away: its own normal", {0, 1, -1}, false},
    };
    for (const Case& c : cases) {
        Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.lastCorner},
                           {{0, 1, 2}, {0, 2, 1}, {0, 3, 1}});
        mesh.computeFaceNormals();
        mesh.computeVertexNormals();
        const Vec3 n0 = mesh.faceNormals()[0];
        const Vec3 n2 = mesh.faceNormals()[2];
        ASSERT_LT(dot(n0, mesh.faceNormals()[1]), -0.9f) << c.what;
        // Confirms that the geometry really produces the case its flag claims, before the result
        // is judged.
        ASSERT_EQ(dot(n0, n2) >= 0.0f, c.smoothed) << c.what;
        const Vec3 expected = c.smoothed ? unit({n0.x + n2.x, n0.y + n2.y, n0.z + n2.z}) : n2;
        expectNear(mesh.vertexNormals()[0], expected, c.what);
    }
}

TEST(MeshNormals, UnusedVertexKeepsZero) {
    Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
    mesh.computeFaceNormals();
    mesh.computeVertexNormals();
    EXPECT_TRUE(mesh.vertexNormalsReady());
    expectNear(mesh.vertexNormals()[3], {0, 0, 0}, "unused vertex");
}

// With no face to work on, both calls still have to mark the normals as ready, even for a mesh
// without any storage.
TEST(MeshNormals, MeshWithoutFacesOnlySetsItsFlags) {
    Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}}, {});
    mesh.computeFaceNormals();
    mesh.computeVertexNormals();
    EXPECT_TRUE(mesh.faceNormalsReady());
    EXPECT_TRUE(mesh.vertexNormalsReady());
    for (const Vec3& n : mesh.vertexNormals())
        expectNear(n, {0, 0, 0}, "no face");

    Mesh empty;
    empty.computeFaceNormals();
    empty.computeVertexNormals();
    EXPECT_TRUE(empty.faceNormalsReady());
}

TEST(MeshNormals, CollinearCornersGiveAZeroNormalNotNaN) {
    // Corners 0, 1 and 2 lie on one line, so face 0 has a zero cross product. Vertex 2 belongs to
    // that face alone, and dividing its zero sum by a zero length would give NaN.
    Mesh line = meshOf({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 1, 0}}, {{0, 1, 2}, {0, 3, 1}});
    line.computeFaceNormals();
    line.computeVertexNormals();
    expectNear(line.faceNormals()[0], {0, 0, 0}, "degenerate face");
    for (const Vec3& n : line.vertexNormals()) {
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
    }
}

TEST(MeshNormals, HugeCoordinatesStillGiveAUnitNormal) {
    // The cross product is 1e30, which a float holds, but its square of 1e60 does not fit, so a
    // length computed in floats would be infinite and the normal would come out as zero.
    Mesh huge = meshOf({{0, 0, 0}, {1e15f, 0, 0}, {0, 1e15f, 0}}, {{0, 1, 2}});
    huge.computeFaceNormals();
    expectNear(huge.faceNormals()[0], {0, 0, 1}, "squares beyond float range");
}

TEST(MeshNormals, ThresholdIsTheCosineOfSinglePrecisionHalfPi) {
    // Faces at exactly right angles pass; a hair beyond does not.
    const float threshold = static_cast<float>(std::cos(static_cast<double>(1.5707963705062866f)));
    // Half pi rounded to a float is slightly above the true value, so its cosine is slightly below
    // zero. That is why a dot product of exactly 0 still passes a strict comparison.
    EXPECT_EQ(threshold, -4.371138828673793e-08f);
    Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 3, 1}});
    mesh.computeFaceNormals();
    mesh.computeVertexNormals();
    ASSERT_EQ(dot(mesh.faceNormals()[0], mesh.faceNormals()[1]), 0.0f);
    expectNear(mesh.vertexNormals()[0], unit({0, 1, 1}), "right angle smoothed");
}

// The vertex normal of v as the definition reads: every face in increasing
// order, each taken once, against the first face's normal, the last deciding.
Vec3 vertexNormalByDefinition(const Mesh& mesh, std::uint32_t v) {
    std::vector<std::uint32_t> around;
    for (std::uint32_t f = 0; f < mesh.facesFilled(); ++f) {
        const Mesh::Face& face = mesh.faces()[f];
        // One test over all three corners, so a face that names the vertex twice is still taken
        // once.
        if (face.a == v || face.b == v || face.c == v)
            around.push_back(f);
    }
    if (around.empty())
        return {};
    // Float sums depend on the order of the additions, and the test using this function compares
    // exactly, so adding x first could differ in the last bit.
    const auto zFirstDot = [](const Vec3& p, const Vec3& q) {
        return p.z * q.z + p.y * q.y + p.x * q.x;
    };
    const Vec3 first = mesh.faceNormals()[around[0]];
    Vec3 sum;
    bool lastMarked = false;
    for (std::uint32_t f : around) {
        const Vec3 n = mesh.faceNormals()[f];
        // Overwritten for each face, so after the loop it tells only about the last one. The first
        // face is compared with itself and passes, as its dot product is not negative.
        lastMarked = zFirstDot(n, first) > -4.371138828673793e-08f;
        if (lastMarked)
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
    }
    // A last face turned too far away discards the whole sum, even if earlier faces were added to
    // it.
    if (!lastMarked)
        return mesh.faceNormals()[around.back()];
    const float length = std::sqrt(zFirstDot(sum, sum));
    return {sum.x / length, sum.y / length, sum.z / length};
}

TEST_F(MeshBoxes, VertexNormalsFollowTheDefinitionOnAnIrregularMesh) {
    // Corners from a fixed pseudo-random sequence: repeated corners within a
    // face, folds in every direction, a few indices beyond the vertices.
    std::uint32_t state = 12345;
    // The unsigned state wraps around at 32 bits, and the result is taken from its upper half, so
    // it lies between 0 and range - 1. The fixed start gives the same sequence on each run.
    const auto next = [&state](std::uint32_t range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    constexpr std::uint32_t kVertices = 40, kFaces = 120;
    Mesh mesh;
    mesh.allocVertices(kVertices);
    for (std::uint32_t i = 0; i < kVertices; ++i)
        mesh.addVertex(static_cast<float>(next(100)) / 10, static_cast<float>(next(100)) / 10,
                       static_cast<float>(next(100)) / 10);
    mesh.allocFaces(kFaces);
    // Seven of the 120 faces, i = 5, 22, 39 and so on up to 107, get a first corner from 40 to 42,
    // just past the last vertex, 39.
    for (std::uint32_t i = 0; i < kFaces; ++i)
        mesh.addFace(i % 17 == 5 ? kVertices + i % 3 : next(kVertices), next(kVertices),
                     next(kVertices));
    mesh.computeFaceNormals();
    mesh.computeVertexNormals();
    EXPECT_FALSE(shown.empty()) << "some faces point beyond the vertices";
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        const Vec3 expected = vertexNormalByDefinition(mesh, v);
        const Vec3 actual = mesh.vertexNormals()[v];
        // Exact comparison, which holds only while the mesh adds and rounds in the same order as
        // the definition above; a rearranged sum can fail here although its normals look right.
        EXPECT_EQ(actual.x, expected.x) << "vertex " << v;
        EXPECT_EQ(actual.y, expected.y) << "vertex " << v;
        EXPECT_EQ(actual.z, expected.z) << "vertex " << v;
    }
}

TEST_F(MeshBoxes, IndexBeyondTheFilledVerticesShowsABoxAndGetsZero) {
    // Three vertices are filled, so 3 is the lowest index that is out of range and 2 the highest
    // that is allowed. Faces 0 and 2 are each reported once, in face order, while face 1 passes.
    Mesh mesh = meshOf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{3, 1, 2}, {0, 1, 2}, {0, 1, 65535}});
    mesh.computeFaceNormals();
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Error|uuupppss!!!  vertex1: 3, vertex2: 1, vertex3: 2",
                         "Error|uuupppss!!!  vertex1: 0, vertex2: 1, vertex3: 65535"}));
    expectNear(mesh.faceNormals()[0], {0, 0, 0}, "bad face");
    expectNear(mesh.rawFaceNormals()[0], {0, 0, 0}, "bad face raw");
    expectNear(mesh.faceNormals()[1], {0, 0, 1}, "index one below passes");
    // Vertex 2 belongs to faces 0 and 1. The zero normal of face 0 adds nothing and its dot
    // product of 0 lets face 1 through, which leaves +z.
    mesh.computeVertexNormals();
    expectNear(mesh.vertexNormals()[2], {0, 0, 1}, "vertex normals skip what is not there");
}

TEST_F(MeshBoxes, StorageBeyondTheFilledVerticesCountsAsMissing) {
    // Four vertices stored, three filled: index 3 is in storage but unfilled.
    Mesh mesh;
    mesh.allocVertices(4);
    mesh.addVertex(0, 0, 0);
    mesh.addVertex(1, 0, 0);
    mesh.addVertex(0, 1, 0);
    mesh.allocFaces(1);
    // Index 3 would pass a check against the allocated size of 4; the box shows that the filled
    // count of 3 is the limit.
    mesh.addFace(0, 1, 3);
    mesh.computeFaceNormals();
    EXPECT_EQ(shown.size(), 1u);
    expectNear(mesh.faceNormals()[0], {0, 0, 0}, "unfilled corner");
}

} // namespace
