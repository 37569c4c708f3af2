// The generated model files: what the demo's loading makes of them, what an independent reader
// makes of them, and whether their texture coordinates fit the material textures.
#include "gfx/Mesh.h"
#include "gfx/Model.h"
#include "system/MessageBox.h"
#include "tests/support/ShellCommand.h"
#include "tools/gen-models/Models.h"
#include "tools/gen-models/ThreeDsWriter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// How a material texture may be addressed: atlases and whole faces want coordinates inside
// [0, 1]; tileable textures repeat along their tileable direction.
enum class Fit { Inside, TilesU, TilesV, TilesBoth };

// One row for each object the model files hold. Tests match rows to objects by position, because
// names repeat: stol is both row 5 and row 16.
struct DemoMesh {
    const char* name;
    const char* texture; // the demo's material table, "" for an untextured material
    Fit fit;
};

// The mesh table of the demo, in loading order.
const DemoMesh kDemoMeshes[] = {
    {"gear", "", Fit::Inside},
    {"Box05", "data\\objects\\electric_chair\\Box05_L&T_0001.tga", Fit::Inside},
    {"roer", "data\\objects\\electric_chair\\roer_L&T_0000.tga", Fit::TilesV},
    {"lys", "data\\objects\\electric_chair\\lys_L&T_0000.tga", Fit::TilesU},
    {"tilbehoer", "data\\objects\\electric_chair\\tilbehoer_L&T_0000.tga", Fit::TilesV},
    {"stol", "data\\objects\\electric_chair\\stol_L&T_0000.tga", Fit::TilesU},
    {"Capsule01", "data\\objects\\gas_chamber\\Capsule01_L&T_0000.tga", Fit::TilesU},
    {"Cylinder05", "data\\objects\\gas_chamber\\Cylinder05_L&T_0000.tga", Fit::TilesBoth},
    {"Cylinder06", "data\\objects\\gas_chamber\\Cylinder05_L&T_0000.tga", Fit::TilesBoth},
    {"Box01", "data\\objects\\gas_chamber\\Box01_L&T_0000.tga", Fit::Inside},
    {"Box02_T", "data\\objects\\gas_chamber\\Box02_T_0000.tga", Fit::Inside},
    {"Cylinder04", "data\\objects\\gas_chamber\\Cylinder04_L&T_0000.tga", Fit::TilesU},
    {"Box10", "data\\objects\\gas_chamber\\Box10_L&T_0000.tga", Fit::Inside},
    {"Omni01", "", Fit::Inside},
    {"spaender", "data\\objects\\lethal_injection\\spaender_L&T_0000.tga", Fit::TilesU},
    {"madras", "data\\objects\\lethal_injection\\madras_L&T_0000.tga", Fit::TilesBoth},
    {"stol", "data\\objects\\lethal_injection\\stol_L&T_0000.tga", Fit::TilesBoth},
    {"vogn", "data\\objects\\lethal_injection\\vogn_L&T_0000.tga", Fit::TilesBoth},
    {"rum", "data\\objects\\lethal_injection\\rum_L&T_0000.tga", Fit::Inside},
    {"spaender_buckles", "", Fit::Inside},
};
// Position of Omni01 in the table above, the one row whose mesh has no vertices. A row inserted
// before it shifts this number, and also the subject positions in
// SubjectsStandAtTheOriginOnTheFloor.
constexpr std::size_t kLightMesh = 13;

// Both pointers lead into the vector given to flatten and own nothing.
struct WrittenObject {
    const ModelFile* file;
    const ModelObject* object;
};

// Puts the objects of all files into one list, file by file and in each file's own order, which is
// the order of kDemoMeshes. The vector passed in must outlive the result and stay unchanged; a
// temporary would leave the pointers dangling.
std::vector<WrittenObject> flatten(const std::vector<ModelFile>& files) {
    std::vector<WrittenObject> all;
    for (const ModelFile& file : files)
        for (const ModelObject& object : file.objects)
            all.push_back({&file, &object});
    return all;
}

std::string textureEntryOf(const ModelFile& file, const ModelObject& object) {
    const auto material =
        std::find_if(file.materials.begin(), file.materials.end(),
                     [&](const ModelMaterial& m) { return m.name == object.material; });
    // An object whose material is not in the file and one whose material has no texture both give
    // an empty name, which is how the table marks untextured rows.
    if (material == file.materials.end() || material->textureFile.empty())
        return "";
    std::string entry = std::filesystem::path(file.path).parent_path().generic_string() + "/" +
                        material->textureFile;
    std::replace(entry.begin(), entry.end(), '/', '\\');
    return entry;
}

class ModelFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // Collects the text of each message box reported during a test, so that the test can
        // require that loading raised none. The text arrives as a view and is copied into a string
        // to keep it.
        setMessageBoxObserver(
            [this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
    }
    // The observer holds a pointer to this fixture, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { setMessageBoxObserver({}); }

    // Const and owned by the fixture, so the pointers that flatten hands out stay valid for the
    // whole test.
    const std::vector<ModelFile> files = demoModels();
    std::vector<std::string> boxes;
};

TEST_F(ModelFilesTest, DemoLoadingYieldsTheTwentyMeshesOfTheTable) {
    // One Model takes all the files in turn, so its objects must add up across loads and keep the
    // order of loading. A loader that started afresh with each file would fail the count below.
    Model model;
    for (const ModelFile& file : files) {
        const std::vector<std::uint8_t> bytes = writeThreeDs(file);
        EXPECT_TRUE(model.load(bytes.data(), bytes.size())) << file.path;
    }
    std::vector<std::unique_ptr<Mesh>> meshes = model.objects();
    const std::vector<WrittenObject> written = flatten(files);
    // Both counts are asserted before the loop, because it indexes the meshes, the written objects
    // and the table with the same i.
    ASSERT_EQ(meshes.size(), std::size(kDemoMeshes));
    ASSERT_EQ(written.size(), std::size(kDemoMeshes));

    for (std::size_t i = 0; i < meshes.size(); ++i) {
        SCOPED_TRACE("mesh " + std::to_string(i));
        const ModelObject& object = *written[i].object;
        Mesh& mesh = *meshes[i];
        EXPECT_EQ(object.name, kDemoMeshes[i].name);
        EXPECT_EQ(textureEntryOf(*written[i].file, object), kDemoMeshes[i].texture);
        // Fatal, unlike the checks around it: the loop further down reads the mesh's positions up
        // to the object's count.
        ASSERT_EQ(mesh.verticesFilled(), object.positions.size());
        EXPECT_EQ(mesh.facesFilled(), object.faces.size());
        EXPECT_EQ(mesh.texCoordsFilled(), mesh.verticesFilled());
        // The light comes through as a mesh with no vertices, so the checks on geometry and the
        // face normals are skipped for it.
        if (i == kLightMesh) {
            EXPECT_EQ(mesh.verticesFilled(), 0u);
            continue;
        }
        EXPECT_GT(mesh.facesFilled(), 0u);
        for (std::size_t v = 0; v < object.positions.size(); ++v) {
            EXPECT_EQ(mesh.positions()[v].x, object.positions[v].x);
            EXPECT_EQ(mesh.positions()[v].z, object.positions[v].z);
        }
        mesh.computeFaceNormals();
    }
    // Comes after the loop, which has by then computed the face normals of this first mesh, the
    // gear.
    meshes.front()->computeVertexNormals();
    // The streamed part is evaluated only when the check fails, so front is not called on an empty
    // vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ModelFilesTest, TextureCoordinatesFitTheirTextures) {
    const std::vector<WrittenObject> written = flatten(files);
    ASSERT_EQ(written.size(), std::size(kDemoMeshes));
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Fit fit = kDemoMeshes[i].fit;
        // A coordinate is held to [0, 1] in each direction the texture does not tile. For roer,
        // TilesV, that leaves u bounded and v free; for TilesBoth neither is bounded.
        const bool uInside = fit == Fit::Inside || fit == Fit::TilesV;
        const bool vInside = fit == Fit::Inside || fit == Fit::TilesU;
        for (const Vec2& t : written[i].object->texCoords) {
            // The only check left for directions that tile, where large values are fine but
            // infinities and NaN are not.
            ASSERT_TRUE(std::isfinite(t.u) && std::isfinite(t.v)) << kDemoMeshes[i].name;
            if (uInside) {
                ASSERT_TRUE(t.u >= 0 && t.u <= 1) << kDemoMeshes[i].name << " u " << t.u;
            }
            if (vInside) {
                ASSERT_TRUE(t.v >= 0 && t.v <= 1) << kDemoMeshes[i].name << " v " << t.v;
            }
        }
    }
}

// Where the subject of each room stands: at the origin, on the floor z = 0.
TEST_F(ModelFilesTest, SubjectsStandAtTheOriginOnTheFloor) {
    const std::vector<WrittenObject> written = flatten(files);
    // Rows of kDemoMeshes: stol of the electric chair, Capsule01 of the gas chamber and vogn of
    // the lethal injection room.
    for (const std::size_t subject : {5u, 6u, 17u}) {
        const auto& positions = written[subject].object->positions;
        // Starting from the first vertex needs no sentinel values but does need an object with at
        // least one vertex.
        float low = positions.front().z;
        float minX = positions.front().x, maxX = minX, minY = positions.front().y, maxY = minY;
        for (const Vec3& p : positions) {
            low = std::min(low, p.z);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        SCOPED_TRACE(kDemoMeshes[subject].name);
        EXPECT_NEAR(low, 0.0f, 0.5f);
        // Tests the middle of the extent, not the mean of the vertices, so a finely divided part
        // does not pull it to one side. An x range of -20 to 30 has its middle at 5 and passes;
        // -20 to 34 gives 7 and fails.
        EXPECT_NEAR((minX + maxX) / 2, 0.0f, 6.0f);
        EXPECT_NEAR((minY + maxY) / 2, 0.0f, 6.0f);
    }
}

// Box around the points added so far. It starts inside out, with low above high, so that the first
// point sets both corners: after add(2, 3, 4) both are (2, 3, 4). This holds for coordinates
// within 1e9 of zero. With no points the corners stay as they are here.
struct Extent {
    Vec3 low{1e9f, 1e9f, 1e9f};
    Vec3 high{-1e9f, -1e9f, -1e9f};

    void add(float x, float y, float z) {
        low = {std::min(low.x, x), std::min(low.y, y), std::min(low.z, z)};
        high = {std::max(high.x, x), std::max(high.y, y), std::max(high.z, z)};
    }
};

void expectSameExtent(const Extent& a, const Extent& b) {
    // Here x and y are corners, not coordinates: x belongs to a and y to b, first for the low
    // corners and then for the high ones.
    for (const auto& [x, y] : {std::pair{a.low, b.low}, std::pair{a.high, b.high}}) {
        EXPECT_NEAR(x.x, y.x, 1e-3f);
        EXPECT_NEAR(x.y, y.y, 1e-3f);
        EXPECT_NEAR(x.z, y.z, 1e-3f);
    }
}

// assimp reads each file to the same objects: a node for every mesh in file order, with the
// same faces, coordinates for every vertex and the same extent, and after them the light.
TEST_F(ModelFilesTest, AssimpReadsTheSameObjects) {
    for (const ModelFile& file : files) {
        SCOPED_TRACE(file.path);
        const std::vector<std::uint8_t> bytes = writeThreeDs(file);
        // The importer owns the scene it returns, so it has to live until the last check on that
        // scene.
        Assimp::Importer importer;
        // Flags of 0 ask for no post-processing, so the scene is as the format reader built it.
        // The hint names the format because a memory buffer has no file extension to go by.
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "3ds");
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mRootNode->mNumChildren, file.objects.size());
        // Counts mesh nodes only. After the loop it is the index of the first light's node: a
        // mesh, a light and a mesh leave it at 2, and the light is expected as child 2.
        std::size_t node = 0;
        std::vector<std::string> lights;
        for (const ModelObject& object : file.objects) {
            SCOPED_TRACE(object.name);
            if (object.light) {
                lights.push_back(object.name);
                continue;
            }
            const aiNode* meshNode = scene->mRootNode->mChildren[node++];
            // Faces and extent are gathered over all meshes of the node, since assimp may split
            // one object by material. It may also repeat vertices, so their number is not
            // compared.
            std::size_t faces = 0;
            Extent theirs;
            for (unsigned m = 0; m < meshNode->mNumMeshes; ++m) {
                const aiMesh* mesh = scene->mMeshes[meshNode->mMeshes[m]];
                faces += mesh->mNumFaces;
                ASSERT_TRUE(mesh->HasTextureCoords(0));
                for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                    theirs.add(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
            }
            EXPECT_EQ(faces, object.faces.size());
            Extent ours;
            for (const Vec3& p : object.positions)
                ours.add(p.x, p.y, p.z);
            expectSameExtent(theirs, ours);
        }
        ASSERT_EQ(scene->mNumLights, lights.size());
        for (std::size_t i = 0; i < lights.size(); ++i) {
            EXPECT_EQ(scene->mLights[i]->mName.C_Str(), lights[i]);
            EXPECT_EQ(scene->mRootNode->mChildren[node + i]->mName.C_Str(), lights[i]);
        }
    }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two runs of the command write the same bytes.
TEST(GenModelsCommandTest, TwoRunsWriteTheSameFiles) {
    const std::filesystem::path root =
        std::filesystem::path(testing::TempDir()) / ("gen-models-runs-" + std::to_string(getpid()));
    // Removes the leftovers of an earlier run, so that the file count below sees only what this
    // run wrote. The command has to make its output folders itself.
    std::filesystem::remove_all(root);
    const std::string command = shellQuoted(BROLVANE_BINARY_DIR "/bin/gen-models") + " ";
    for (const char* run : {"first", "second"})
        ASSERT_EQ(std::system((command + shellQuoted((root / run).string())).c_str()), 0);
    std::size_t count = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root / "first")) {
        if (!item.is_regular_file())
            continue;
        ++count;
        const auto relative = item.path().lexically_relative(root / "first");
        const std::vector<std::uint8_t> first = readFile(item.path());
        // readFile gives an empty vector for a missing file, so without this check an empty first
        // file would match one that the second run never wrote.
        EXPECT_FALSE(first.empty()) << relative;
        EXPECT_EQ(first, readFile(root / "second" / relative)) << relative;
    }
    // One file for each model; without this, a run that wrote nothing would pass the loop
    // unchecked.
    EXPECT_EQ(count, demoModels().size());
    std::filesystem::remove_all(root);
}

TEST(GenModelsCommandTest, FailsWhenTheFolderCannotBeMade) {
    const std::filesystem::path blocker = std::filesystem::path(testing::TempDir()) /
                                          ("gen-models-blocker-" + std::to_string(getpid()));
    // A regular file in the place of a parent folder makes creating the folder fail for any user,
    // while a folder without write permission would not stop root.
    std::ofstream(blocker) << "a file where the folder should go";
    const std::string command = shellQuoted(BROLVANE_BINARY_DIR "/bin/gen-models") + " " +
                                shellQuoted((blocker / "out").string()) + " 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::filesystem::remove(blocker);
}

} // namespace
