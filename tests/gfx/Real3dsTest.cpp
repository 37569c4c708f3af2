// Real 3DS files that no one here wrote, read by our Model and by assimp.
//
// assimp gives every face corner a vertex of its own, splits an object by
// material, and moves the vertices by the object's matrix and the
// keyframer's pivot and node transforms, which we do not apply. Where a file's
// keyframer disagrees with its mesh matrix, assimp's positions differ from
// the stored ones by that object's own affine map. So each object's corners
// are compared face by face, ours mapped by the affine map that fits best
// (the identity for most objects): the shape must agree to float precision.
// The vertex count assimp can confirm is that of the distinct positions the
// faces use.
#include "tests/support/RealFiles.h"

#include "gfx/Model.h"
#include "system/MessageBox.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

using Corner = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

// One object as assimp has it: its faces per material, in world space.
struct AssimpObject {
    std::vector<std::vector<Triangle>> facesPerMaterial;
    std::set<std::tuple<float, float, float>> distinctLocalPositions;
    std::size_t faceCount = 0;
};

// The world transform of every mesh, leaving out the root's own transform
// (assimp's turn to y-up and the file's master scale, which we do not apply).
void collectTransforms(const aiNode* node, const aiMatrix4x4& parent,
                       std::map<unsigned, aiMatrix4x4>& out, bool isRoot) {
    const aiMatrix4x4 global = isRoot ? parent : parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        out[node->mMeshes[i]] = global;
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        collectTransforms(node->mChildren[i], global, out, false);
}

// Consecutive meshes made from the same object carry the same name.
std::vector<AssimpObject> assimpObjects(const aiScene& scene) {
    std::map<unsigned, aiMatrix4x4> transforms;
    collectTransforms(scene.mRootNode, aiMatrix4x4(), transforms, true);
    std::vector<AssimpObject> objects;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        if (m == 0 || mesh.mName != scene.mMeshes[m - 1]->mName)
            objects.emplace_back();
        AssimpObject& object = objects.back();
        const aiMatrix4x4& toWorld = transforms[m];
        std::vector<Triangle>& faces = object.facesPerMaterial.emplace_back();
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            Triangle triangle{};
            for (unsigned j = 0; j < 3; ++j) {
                const aiVector3D local = mesh.mVertices[mesh.mFaces[f].mIndices[j]];
                object.distinctLocalPositions.insert({local.x, local.y, local.z});
                const aiVector3D world = toWorld * local;
                triangle[j] = {world.x, world.y, world.z};
            }
            faces.push_back(triangle);
        }
        object.faceCount += mesh.mNumFaces;
    }
    return objects;
}

bool near(const Triangle& a, const Triangle& b, float tolerance) {
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(a[j][k] - b[j][k]) <= tolerance))
                return false;
    return true;
}

Triangle cornersOf(const Mesh& mesh, std::uint32_t f) {
    const Mesh::Face& face = mesh.faces()[f];
    Triangle corners{};
    int j = 0;
    for (std::uint32_t index : {face.a, face.b, face.c}) {
        const Mesh::Vec3& p = mesh.positions()[index];
        corners[j++] = {p.x, p.y, p.z};
    }
    return corners;
}

// assimp's faces in our face order. One material: in the same order. Several:
// our faces in file order are the material lists merged, which only works
// where the positions agree directly.
std::vector<Triangle> theirFacesInOurOrder(const Mesh& mesh, const AssimpObject& object,
                                           float tolerance) {
    if (object.facesPerMaterial.size() == 1)
        return object.facesPerMaterial[0];
    std::vector<Triangle> ordered;
    std::vector<std::size_t> next(object.facesPerMaterial.size(), 0);
    for (std::uint32_t f = 0; f < mesh.facesFilled(); ++f) {
        const Triangle ours = cornersOf(mesh, f);
        for (std::size_t m = 0; m < next.size(); ++m) {
            const auto& faces = object.facesPerMaterial[m];
            if (next[m] < faces.size() && near(ours, faces[next[m]], tolerance)) {
                ordered.push_back(faces[next[m]++]);
                break;
            }
        }
        if (ordered.size() != f + 1)
            break;
    }
    return ordered;
}

// Least squares fit of q = A p + t over all corners, then the largest distance
// left. Solved on the normal equations with a little damping, so flat objects
// (whose points do not span space) still get their plane mapped.
double affineFitResidual(const std::vector<Corner>& ours, const std::vector<Corner>& theirs) {
    double normal[4][4] = {};
    double right[4][3] = {};
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const double p[4] = {ours[i][0], ours[i][1], ours[i][2], 1.0};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                normal[r][c] += p[r] * p[c];
            for (int c = 0; c < 3; ++c)
                right[r][c] += p[r] * theirs[i][c];
        }
    }
    const double damping = 1e-12 * (normal[0][0] + normal[1][1] + normal[2][2] + normal[3][3]);
    for (int r = 0; r < 4; ++r)
        normal[r][r] += damping;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(normal[r][col]) > std::fabs(normal[pivot][col]))
                pivot = r;
        std::swap(normal[col], normal[pivot]);
        std::swap(right[col], right[pivot]);
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double factor = normal[r][col] / normal[col][col];
            for (int c = 0; c < 4; ++c)
                normal[r][c] -= factor * normal[col][c];
            for (int c = 0; c < 3; ++c)
                right[r][c] -= factor * right[col][c];
        }
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const double p[4] = {ours[i][0], ours[i][1], ours[i][2], 1.0};
        for (int c = 0; c < 3; ++c) {
            double mapped = 0.0;
            for (int r = 0; r < 4; ++r)
                mapped += p[r] * right[r][c] / normal[r][r];
            worst = std::max(worst, std::fabs(mapped - theirs[i][c]));
        }
    }
    return worst;
}

void expectSameFaces(const Mesh& mesh, const AssimpObject& object, float tolerance) {
    const std::vector<Triangle> theirs = theirFacesInOurOrder(mesh, object, tolerance);
    ASSERT_EQ(theirs.size(), mesh.facesFilled()) << "faces of several materials do not match";
    std::vector<Corner> ourCorners, theirCorners;
    for (std::uint32_t f = 0; f < mesh.facesFilled(); ++f) {
        const Triangle ours = cornersOf(mesh, f);
        ourCorners.insert(ourCorners.end(), ours.begin(), ours.end());
        theirCorners.insert(theirCorners.end(), theirs[f].begin(), theirs[f].end());
    }
    EXPECT_LE(affineFitResidual(ourCorners, theirCorners), tolerance);
}

std::size_t distinctUsedPositions(const Mesh& mesh) {
    std::set<std::tuple<float, float, float>> used;
    for (std::uint32_t f = 0; f < mesh.facesFilled(); ++f)
        for (std::uint32_t index : {mesh.faces()[f].a, mesh.faces()[f].b, mesh.faces()[f].c}) {
            const Mesh::Vec3& p = mesh.positions()[index];
            used.insert({p.x, p.y, p.z});
        }
    return used.size();
}

float extentOf(const Mesh& mesh) {
    float largest = 0.0f;
    for (std::uint32_t i = 0; i < mesh.verticesFilled(); ++i) {
        const Mesh::Vec3& p = mesh.positions()[i];
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    }
    return largest;
}

TEST(Real3ds, SameObjectsFacesAndPositionsAsAssimp) {
    const auto files = realfiles::find(realfiles::k3dsFolders, ".3ds");
    if (files.empty())
        GTEST_SKIP() << "no 3DS files: install gl-117-data or assimp-testmodels";
    std::vector<std::string> boxes;
    setMessageBoxObserver(
        [&](std::string_view text, std::string_view) { boxes.emplace_back(text); });
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> data = realfiles::read(path);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path.string(), 0);
        boxes.clear();
        Model model;
        const bool loaded = model.load(data.data(), data.size());
        if (!scene) {
            // What assimp refuses we must not take for a model either.
            EXPECT_FALSE(loaded && !model.objects().empty()) << importer.GetErrorString();
            continue;
        }
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        std::vector<const Mesh*> withFaces;
        const auto meshes = model.objects();
        for (const auto& mesh : meshes)
            if (mesh->facesFilled() > 0)
                withFaces.push_back(mesh.get());
        const std::vector<AssimpObject> theirs = assimpObjects(*scene);
        ASSERT_EQ(withFaces.size(), theirs.size()) << "objects with faces";
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            SCOPED_TRACE("object " + std::to_string(i));
            const Mesh& mesh = *withFaces[i];
            EXPECT_EQ(mesh.facesFilled(), theirs[i].faceCount);
            EXPECT_EQ(distinctUsedPositions(mesh), theirs[i].distinctLocalPositions.size());
            expectSameFaces(mesh, theirs[i], 1e-4f * std::max(1.0f, extentOf(mesh)));
        }
        ++compared;
    }
    setMessageBoxObserver({});
    EXPECT_GT(compared, 0);
}

} // namespace
