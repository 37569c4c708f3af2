// The demo's loading steps on a data archive made by our writer from fixture
// images and models: what ends up in the texture list, the mesh table and
// the materials, and what a missing or broken file costs.
#include "app/Demo.h"
#include "content/DemoTimeline.h"
#include "content/TextureSlots.h"
#include "gfx/Mesh.h"
#include "gfx/Texture.h"
#include "scenes/ExecutionScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/InfoScene.h"
#include "scenes/IntroScene.h"
#include "system/MessageBox.h"
#include "tests/gfx/ChunkFixture.h"
#include "tests/gfx/TgaFixture.h"
#include "tests/scenes/GlContext.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The demo with its tables in view.
class DemoProbe : public Demo {
public:
    using Demo::materials;
    using Demo::meshes;
    using Demo::sceneTable;
    using Demo::textures;
};

// A 2 x 2 image whose colour tells which file it came from.
Bytes imageFile(std::uint8_t tag) {
    // TGA stores blue, green, red, so the tag is the red byte. It comes first once the image is
    // loaded as RGB, where tagOf() reads it.
    return TgaFixture::header(2, 2, 2, 24).addRepeated(4, {7, 200, tag}).bytes;
}

// One triangle per object; the first vertex's x tells the object apart.
Bytes modelFile(std::initializer_list<int> objectTags) {
    Bytes objects;
    for (int tag : objectTags) {
        const float x = float(tag);
        objects = chunks::join(
            {objects, chunks::object("object" + std::to_string(tag),
                                     {chunks::triangleMesh(
                                         {chunks::vertexList({{x, 0, 0}, {0, 10, 0}, {0, 0, 10}}),
                                          chunks::faceList({{0, 1, 2}}),
                                          chunks::texCoordList({{0, 0}, {1, 0}, {0, 1}})})})});
    }
    // The usual 3DS nesting: the main chunk 0x4D4D holds the version and the editor chunk 0x3D3D,
    // and the objects lie in the latter.
    return chunks::chunk(
        0x4D4D, {chunks::chunk(0x0002, {chunks::u32(3)}), chunks::chunk(0x3D3D, {objects})});
}

// The files of the demo's lists: texture entry i is tagged i (the second kalvex is the first's
// file).
std::map<std::string, Bytes> dataFiles() {
    // One name less than there are list entries, because the logo is listed twice but packed once.
    const std::array<const char*, 41> textureFiles{
        "kalvex",         "noise",        "electrocution",   "gas",
        "injection",      "white",        "greet2",          "heart2",
        "greetz",         "intro1",       "intro2",          "death_text",
        "overlay1",       "brolvane",     "presents",        "marvuna",
        "marvuna_utekst", "credit_pq",    "credit_fendraso", "credit_zt",
        "fire\\full00",   "fire\\full01", "fire\\full02",    "fire\\full03",
        "fire\\full04",   "fire\\full05", "fire\\full06",    "fire\\full07",
        "fire\\full08",   "fire\\full09", "fire\\full10",    "fire\\full11",
        "fire\\full12",   "fire\\full13", "fire\\full14",    "fire\\full15",
        "fire\\full16",   "fire\\full17", "fire\\full18",    "fire\\full19",
        "fire\\full20"};
    std::map<std::string, Bytes> files;
    for (std::size_t i = 0; i < textureFiles.size(); ++i) {
        // From the second kalvex on, the names lag one behind the list: with that entry at 15,
        // "marvuna" at index 15 is tagged 16.
        const std::size_t entry = i < textureslot::kKalvexAgain ? i : i + 1;
        files[std::string("data\\textures\\") + textureFiles[i] + ".tga"] =
            imageFile(std::uint8_t(entry));
    }
    // Objects tagged by their mesh position times 10, plus 10.
    files["data\\objects\\gear.3ds"] = modelFile({10});
    files["data\\objects\\electric_chair\\electric_chair.3ds"] = modelFile({20, 30, 40, 50, 60});
    files["data\\objects\\gas_chamber\\gas_chamber.3ds"] =
        modelFile({70, 80, 90, 100, 110, 120, 130});
    files["data\\objects\\lethal_injection\\lethal_injection.3ds"] =
        modelFile({140, 150, 160, 170, 180, 190});
    files["data\\objects\\lethal_injection\\spaender.3ds"] = modelFile({200});
    const std::array<const char*, 16> materialFiles{
        "electric_chair\\Box05_L&T_0001",    "electric_chair\\roer_L&T_0000",
        "electric_chair\\lys_L&T_0000",      "electric_chair\\tilbehoer_L&T_0000",
        "electric_chair\\stol_L&T_0000",     "gas_chamber\\Capsule01_L&T_0000",
        "gas_chamber\\Cylinder05_L&T_0000",  "gas_chamber\\Box01_L&T_0000",
        "gas_chamber\\Box02_T_0000",         "gas_chamber\\Cylinder04_L&T_0000",
        "gas_chamber\\Box10_L&T_0000",       "lethal_injection\\spaender_L&T_0000",
        "lethal_injection\\madras_L&T_0000", "lethal_injection\\stol_L&T_0000",
        "lethal_injection\\vogn_L&T_0000",   "lethal_injection\\rum_L&T_0000"};
    for (std::size_t i = 0; i < materialFiles.size(); ++i) {
        // Material images are tagged from 100, which keeps them apart from the texture list's
        // tags.
        files[std::string("data\\objects\\") + materialFiles[i] + ".tga"] =
            imageFile(std::uint8_t(100 + i));
    }
    return files;
}

// A message box the demo asked for, as the observer recorded it.
struct Box {
    std::string text;
    std::string caption;
};

// Gives each test a fresh directory, the full set of files and a record of the message boxes. A
// test first changes or erases entries in files, then calls load(), and looks at the demo's tables
// and at boxes afterwards; changes made after load() have no effect on the archive.
class DemoLoading : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string failure = openTestContext();
        ASSERT_TRUE(failure.empty()) << failure;
        previous = fs::current_path();
        // The process number and the test's name keep tests that run at the same time out of each
        // other's directory.
        directory = fs::temp_directory_path() /
                    ("brolvane-loading-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
        // pack() writes data.rar under a relative name, so the working directory has to be this
        // test's own.
        fs::current_path(directory);
        files = dataFiles();
        // The observer refers to this fixture, so TearDown() has to take it away again before the
        // fixture is destroyed.
        setMessageBoxObserver([this](std::string_view text, std::string_view caption) {
            boxes.push_back({std::string(text), std::string(caption)});
        });
    }
    void TearDown() override {
        setMessageBoxObserver({});
        // The test leaves the directory before removing it, so that the process is not left in one
        // that no longer exists.
        fs::current_path(previous);
        fs::remove_all(directory);
    }

    void pack() const {
        RarWriter writer;
        for (const auto& [name, bytes] : files) {
            writer.add(name, bytes);
        }
        writer.writeFile("data.rar");
    }

    // Packs the files into data.rar and runs every loading step in the
    // start-up's order: the images are read ahead of the song and the steps.
    void load() {
        pack();
        demo.readAhead();
        // The text after the expectation is evaluated only when it fails, and then there is a
        // first box to show.
        EXPECT_TRUE(boxes.empty()) << "reading ahead showed " << boxes.front().text;
        demo.init();
        // Clearing here means that the tests count boxes from the texture step on.
        boxes.clear(); // "Error loading song": no song lies here
        demo.loadTextures();
        demo.loadModels();
        demo.loadMaterialTextures();
        demo.prepareFirstMesh();
    }

    // The first byte of the loaded pixels, which is red for the 24-bit images made here. A texture
    // without pixels gives 0, the same as the tag of entry 0, so tests for a failed load look at
    // pixels() instead.
    std::uint8_t tagOf(const Texture& texture) const {
        return texture.pixels().empty() ? 0 : texture.pixels()[0];
    }

    fs::path previous;
    fs::path directory;
    std::map<std::string, Bytes> files;
    std::vector<Box> boxes;
    // Built together with the fixture, so before SetUp() opens the GL context. As the last member
    // it is destroyed first, after TearDown() has run.
    DemoProbe demo;
};

bool isOfKind(const Scene& scene, SceneKind kind) {
    switch (kind) {
    case SceneKind::Intro:
        return dynamic_cast<const IntroScene*>(&scene) != nullptr;
    case SceneKind::Gear:
        return dynamic_cast<const InfoSceneBase*>(&scene) != nullptr;
    case SceneKind::Execution:
        return dynamic_cast<const ExecutionScene*>(&scene) != nullptr;
    case SceneKind::Greetings:
        return dynamic_cast<const GreetingsScene*>(&scene) != nullptr;
    }
    return false;
}

// Runs init() alone and packs no archive, since the scene table is built without the data files.
// The sizes are asserted first because the loop indexes both lists with the same number.
TEST_F(DemoLoading, TheSceneTablePlaysTheTimelineInOrder) {
    demo.init();
    ASSERT_EQ(demo.sceneTable.size(), kDemoTimeline.size());
    for (std::size_t i = 0; i < kDemoTimeline.size(); ++i) {
        Scene& scene = *demo.sceneTable[i];
        scene.setup();
        EXPECT_STREQ(scene.getName(), kDemoTimeline[i].name) << "scene " << i;
        EXPECT_EQ(scene.getLength(), kDemoTimeline[i].length) << "scene " << i;
        EXPECT_TRUE(isOfKind(scene, kDemoTimeline[i].kind))
            << "scene " << i << " is no " << sceneKindName(kDemoTimeline[i].kind) << " scene";
    }
}

TEST_F(DemoLoading, FillsTheTexturesInListOrderWithAnIndependentSecondCopyOfTheLogo) {
    using namespace textureslot;
    load();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    ASSERT_EQ(demo.textures.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        const Texture& texture = *demo.textures[i];
        // The tag equals the position, except for the second logo, which must carry the first
        // one's tag.
        EXPECT_EQ(tagOf(texture), i == kKalvexAgain ? kKalvex : i) << "entry " << i;
        EXPECT_EQ(texture.width(), 2);
        EXPECT_EQ(texture.bitsPerPixel(), 24);
        EXPECT_EQ(texture.pixelFormat(), 0x1907u); // GL_RGB
    }
    // The same file name but another object and another pixel buffer: the second entry is a copy
    // and not a shared pointer.
    EXPECT_EQ(demo.textures[kKalvexAgain]->fileName(), demo.textures[kKalvex]->fileName());
    EXPECT_NE(demo.textures[kKalvexAgain].get(), demo.textures[kKalvex].get());
    EXPECT_NE(demo.textures[kKalvexAgain]->pixels().data(),
              demo.textures[kKalvex]->pixels().data());
}

// A grey 8-bit image is uploaded as luminance (alpha would leave it black), a
// 32-bit one as RGBA; both keep their own bits per pixel.
TEST_F(DemoLoading, EightAndThirtyTwoBitImagesGetTheirOwnPixelFormats) {
    // A bottom-line check of the grey path: four pixels of one byte each must arrive unchanged.
    files["data\\textures\\gas.tga"] = TgaFixture::header(2, 2, 2, 8).addRepeated(4, {90}).bytes;
    // Type 10 is run-length coded. In 0x83 the top bit marks a run and the low bits hold its
    // length less one, so it stands for four pixels of 1, 2, 3, 4. Loading swaps blue and red,
    // which gives the 3, 2, 1, 4 expected below.
    files["data\\textures\\injection.tga"] =
        TgaFixture::header(10, 2, 2, 32).add({0x83, 1, 2, 3, 4}).bytes;
    load();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    const Texture& grey = *demo.textures[textureslot::kGas];
    EXPECT_EQ(grey.bitsPerPixel(), 8);
    EXPECT_EQ(grey.pixelFormat(), 0x1909u); // GL_LUMINANCE
    EXPECT_EQ(Bytes(grey.pixels().begin(), grey.pixels().end()), Bytes(4, 90));
    const Texture& withAlpha = *demo.textures[textureslot::kInjection];
    EXPECT_EQ(withAlpha.bitsPerPixel(), 32);
    EXPECT_EQ(withAlpha.pixelFormat(), 0x1908u); // GL_RGBA
    EXPECT_EQ(Bytes(withAlpha.pixels().begin(), withAlpha.pixels().end()),
              (Bytes{3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4}));
}

TEST_F(DemoLoading, ScalesTheTwentyMeshesAndGivesEachItsMaterial) {
    load();
    ASSERT_EQ(demo.meshes.size(), 20u);
    ASSERT_EQ(demo.materials.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        const Mesh& mesh = *demo.meshes[i];
        // The first mesh, the gear, is scaled by 0.1 and the others by 0.3: mesh 0 starts at 10 *
        // 0.1 = 1, mesh 1 at 20 * 0.3 = 6 and mesh 19 at 200 * 0.3 = 60.
        const float scale = i == 0 ? 0.1f : 0.3f;
        EXPECT_FLOAT_EQ(mesh.positions()[0].x, float(10 * (i + 1)) * scale) << "mesh " << i;
        EXPECT_EQ(mesh.material(), demo.materials[i].get()) << "mesh " << i;
        EXPECT_TRUE(mesh.faceNormalsReady());
        // After load(), which ends with prepareFirstMesh(), mesh 0 is the one that has vertex
        // normals.
        EXPECT_EQ(mesh.vertexNormalsReady(), i == 0) << "mesh " << i;
    }
    EXPECT_FLOAT_EQ(demo.materials[0]->colour()[0], 0.7f);
    for (std::size_t i = 0; i < 20; ++i) {
        // Materials 0, 13 and 19 have no image. The other 17 are served by the 16 packed files, as
        // two of them share one.
        const bool textured = i != 0 && i != 13 && i != 19;
        EXPECT_EQ(demo.materials[i]->texture() != nullptr, textured) << "material " << i;
    }
    // Materials 7 and 8 name one file, and each has a texture of its own.
    EXPECT_NE(demo.materials[7]->texture(), demo.materials[8]->texture());
    EXPECT_EQ(tagOf(*demo.materials[8]->texture()), tagOf(*demo.materials[7]->texture()));
}

TEST_F(DemoLoading, AMissingModelFileShowsOneBoxAndShiftsTheLaterMeshes) {
    files.erase("data\\objects\\electric_chair\\electric_chair.3ds");
    load();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Unable to read file \"data\\objects\\electric_chair\\electric_chair.3ds\"");
    EXPECT_EQ(boxes[0].caption, "DemoInit");
    // The lost file held five objects, so 15 of the 20 meshes remain.
    ASSERT_EQ(demo.meshes.size(), 15u);
    // The gas chamber's first object now holds position 1, with material 1.
    EXPECT_FLOAT_EQ(demo.meshes[1]->positions()[0].x, 70 * 0.3f);
    // Materials go by position and not by object: the mesh that moved up to position 1 takes the
    // material meant for the chair's first object.
    EXPECT_EQ(demo.meshes[1]->material(), demo.materials[1].get());
}

TEST_F(DemoLoading, ABrokenTextureCostsTwoBoxesAndLoadingGoesOn) {
    files["data\\textures\\gas.tga"][2] = 3; // an image type the decoder does not take
    load();
    // A file that is there but cannot be decoded brings two boxes: the decoder's own with the
    // caption "TEST", then the loading step's.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "ErrorMsg: Invalid tga file");
    EXPECT_EQ(boxes[0].caption, "TEST");
    EXPECT_EQ(boxes[1].text,
              "Unable to load texture \"data\\textures\\gas.tga\"\n: Invalid tga file");
    EXPECT_EQ(boxes[1].caption, "DemoInit");
    ASSERT_EQ(demo.textures.size(), textureslot::kCount);
    // The broken entry keeps its place with no pixels, so the later textures stay at their
    // positions, as the next two lines check.
    EXPECT_TRUE(demo.textures[textureslot::kGas]->pixels().empty());
    EXPECT_EQ(tagOf(*demo.textures[textureslot::kGas + 1]), textureslot::kGas + 1);
    EXPECT_EQ(tagOf(*demo.textures[textureslot::kCount - 1]), textureslot::kCount - 1);
    EXPECT_EQ(demo.meshes.size(), 20u);
}

// A file that cannot be read is handled differently from a broken one: it shows a single box and
// ends the texture step. The entries before it are loaded, and those from it on exist without
// pixels, so indexing the list still finds an object. The models are loaded all the same.
TEST_F(DemoLoading, AnUnreadableTextureEndsTheStepButEveryEntryHasARecord) {
    files.erase("data\\textures\\credit_zt.tga");
    load();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to read file \"data\\textures\\credit_zt.tga\"");
    ASSERT_EQ(demo.textures.size(), textureslot::kCount);
    EXPECT_EQ(tagOf(*demo.textures[textureslot::kSecondCredit]), textureslot::kSecondCredit);
    for (std::size_t i = textureslot::kThirdCredit; i < textureslot::kCount; ++i) {
        ASSERT_NE(demo.textures[i], nullptr);
        EXPECT_TRUE(demo.textures[i]->pixels().empty()) << "entry " << i;
    }
    EXPECT_EQ(demo.meshes.size(), 20u);
}

TEST_F(DemoLoading, MaterialTexturesStopAtAnUnreadableFileAndSkipABrokenOne) {
    files["data\\objects\\electric_chair\\roer_L&T_0000.tga"][2] = 9;
    files.erase("data\\objects\\gas_chamber\\Box01_L&T_0000.tga");
    load();
    ASSERT_EQ(boxes.size(), 3u); // the decoder's, the step's, the unreadable file's
    EXPECT_EQ(boxes[2].text,
              "Unable to read file \"data\\objects\\gas_chamber\\Box01_L&T_0000.tga\"");
    for (std::size_t i = 1; i < 20; ++i) {
        // Material 2 has the broken image and is passed over. Material 9 is the one whose file is
        // gone, so nothing from there on gets a texture, and 1 and 3 to 8 remain.
        const bool loaded = i != 2 && i < 9 && i != 13;
        EXPECT_EQ(demo.materials[i]->texture() != nullptr, loaded) << "material " << i;
    }
}

TEST_F(DemoLoading, BoxesComeInListOrderHoweverTheFilesAreDecoded) {
    // One broken file brings its pair of boxes twice, as the list names it twice; white, at entry
    // 5, comes in between.
    files["data\\textures\\kalvex.tga"][2] = 3;  // entries 0 and 15
    // Byte 16 of the header is the number of bits per pixel. The decoder words this failure
    // differently from a bad image type, which tells the two apart in the list below.
    files["data\\textures\\white.tga"][16] = 16; // a depth the decoder does not take
    files.erase("data\\textures\\fire\\full03.tga");
    load();
    // Three broken entries with two boxes each and one for the unreadable file make seven. The
    // whole list is compared, so a wrong order fails as well as a wrong count.
    const std::vector<std::string> expected = {
        "TEST|ErrorMsg: Invalid tga file",
        "DemoInit|Unable to load texture \"data\\textures\\kalvex.tga\"\n: Invalid tga file",
        "TEST|ErrorMsg: Invalid tga",
        "DemoInit|Unable to load texture \"data\\textures\\white.tga\"\n: Invalid tga",
        "TEST|ErrorMsg: Invalid tga file",
        "DemoInit|Unable to load texture \"data\\textures\\kalvex.tga\"\n: Invalid tga file",
        "DemoInit|Unable to read file \"data\\textures\\fire\\full03.tga\"",
    };
    std::vector<std::string> shown;
    for (const Box& box : boxes)
        shown.push_back(box.caption + "|" + box.text);
    EXPECT_EQ(shown, expected);
    // The image just before the missing one is loaded; the one just after it has a record but no
    // pixels.
    EXPECT_EQ(tagOf(*demo.textures[textureslot::kFirstFire + 2]), textureslot::kFirstFire + 2);
    EXPECT_TRUE(demo.textures[textureslot::kFirstFire + 4]->pixels().empty());
}

// As when the window cannot open: the images read ahead are never taken, so the missing one
// shows nothing; the same data through the loading steps shows its box.
TEST_F(DemoLoading, ADemoEndedAfterReadingAheadShowsNothingAndLeavesNoWorkRunning) {
    ASSERT_EQ(files.erase("data\\textures\\noise.tga"), 1u);
    pack();
    {
        DemoProbe ended;
        ended.readAhead();
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    load();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Unable to read file \"data\\textures\\noise.tga\"");
}

} // namespace
