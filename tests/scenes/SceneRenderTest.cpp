// Each scene's first frame, drawn by real OpenGL and read back: its clear
// colour, its overlay and its multiply image where they belong.
#include "scenes/ExecutionScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/InfoScene.h"
#include "scenes/IntroScene.h"
#include "tests/scenes/SceneFixture.h"

#include <functional>

namespace {

// Sample points inside the four quarters of the screen, away from the edges.
struct Quarters {
    // Expected colours, one for each point that expectQuarters samples.
    Rgb topLeft;
    Rgb topRight;
    Rgb bottomLeft;
    Rgb bottomRight;
};

void expectQuarters(const Quarters& expected) {
    struct Point {
        int x;
        int y;
        Rgb colour;
    };
    for (const Point& p :
         {Point{200, 150, expected.topLeft}, Point{600, 150, expected.topRight},
          Point{200, 450, expected.bottomLeft}, Point{600, 450, expected.bottomRight}}) {
        // Uses the default tolerance of 4 per channel, which absorbs the rounding of blending and
        // multiplying.
        EXPECT_TRUE(closeTo(pixelAt(p.x, p.y), p.colour))
            << "at " << p.x << ", " << p.y << ": " << describe(pixelAt(p.x, p.y)) << " instead of "
            << describe(p.colour);
    }
}

class SceneFirstFrame : public SceneTest {
protected:
    // Entry `index` multiplies white, red, green and blue into the four quarters.
    void putQuartersAt(std::uint32_t index) {
        setTexture(index, makeQuarterTexture(kWhite, kRed, kGreen, kBlue));
    }
    // The update comes before the render, so the frame shows the scene after one step of 0.1.
    // Textures and meshes are put in place before this call.
    void firstFrame(Scene& scene) {
        startScene(scene);
        scene.update();
        scene.render();
    }
};

TEST_F(SceneFirstFrame, IntroIsGreyUnderHalfWhiteNoiseTimesTheFilmFrame) {
    putQuartersAt(textureslot::kFilmFrame);
    IntroScene intro;
    // The noise slot still holds the white texture from SetUp. 0.8 grey is 204, and halfway to 255
    // is 229.5, hence 230. The film frame's channels are 0 or 255, so multiplying by it twice
    // gives the same as once.
    firstFrame(intro);
    // 0.8 grey blended half and half with white noise, multiplied twice by the film frame.
    expectQuarters({{230, 230, 230}, {230, 0, 0}, {0, 230, 0}, {0, 0, 230}});
    intro.stop();
}

// One info scene under test: its name in the results, how to build it from a cue source, and the
// texture slot of the caption its first frame shows.
struct InfoCase {
    const char* what;
    std::function<std::unique_ptr<InfoSceneBase>(NoteFlagSource)> make;
    std::uint32_t caption;
};

void PrintTo(const InfoCase& c, std::ostream* out) {
    *out << c.what;
}

class InfoFirstFrame : public SceneFirstFrame, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoFirstFrame, IsDarkGreyTimesTheFirstCaption) {
    putQuartersAt(GetParam().caption);
    // The empty cue source means that no cut is signalled, so the noise stays off and 0.3 grey,
    // 76.5 of 255, is what the caption multiplies.
    const auto scene = GetParam().make({});
    firstFrame(*scene);
    expectQuarters({{77, 77, 77}, {77, 0, 0}, {0, 77, 0}, {0, 0, 77}});
    scene->stop();
}

// The caption takes the colour the gear leaves current: its untextured
// material's 0.7 grey, while the noise is off.
TEST_P(InfoFirstFrame, TheGearsColourDarkensTheCaption) {
    putQuartersAt(GetParam().caption);
    Material grey;
    grey.setColour(0.7f, 0.7f, 0.7f);
    auto gear = std::make_unique<Mesh>();
    gear->allocVertices(3); // one face with no area: it sets the colour and covers nothing
    for (int i = 0; i < 3; ++i) {
        gear->addVertex(0.0f, 0.0f, 0.0f);
        gear->addTexCoord(0.0f, 0.0f);
    }
    gear->allocFaces(1);
    gear->addFace(0, 1, 2);
    gear->setMaterial(&grey);
    gear->computeFaceNormals();
    // The gear goes into entry 0, which is null in the other info tests. The raw pointer is stored
    // before ownership moves to ownedMeshes.
    meshList[0] = gear.get();
    ownedMeshes.push_back(std::move(gear));
    const auto scene = GetParam().make({});
    // The result separates the two factors: 0.3 times 0.7 is 0.21, or 53.55 of 255, where the
    // caption alone would give 77.
    firstFrame(*scene);
    // 0.3 grey times 0.7 times the caption.
    expectQuarters({{54, 54, 54}, {54, 0, 0}, {0, 54, 0}, {0, 0, 54}});
    scene->stop();
}

TEST_P(InfoFirstFrame, ShowsTheNoiseAfterACut) {
    putQuartersAt(GetParam().caption);
    // Black makes the noise visible as a darkening: 0.3 times the remaining 0.6 is 0.18, or 45.9
    // of 255. The white from SetUp would brighten the grey instead.
    setTexture(textureslot::kNoise, makeSolidTexture(kBlack));
    const auto scene = GetParam().make(cues.source());
    startScene(*scene);
    // The cue is set after the start and before the update, so it is this update that has to
    // notice it. firstFrame leaves no room for that, which is why its steps are written out here.
    cues.play(kCutChannel);
    scene->update();
    scene->render();
    // Black noise at alpha 0.4 over 0.3 grey leaves 0.18.
    expectQuarters({{46, 46, 46}, {46, 0, 0}, {0, 46, 0}, {0, 0, 46}});
    scene->stop();
}

// Runs each InfoFirstFrame test once per scene. The last argument turns `what` into the test name,
// so it must be unique within the list and hold only characters that are allowed in a test name.
INSTANTIATE_TEST_SUITE_P(
    Scenes, InfoFirstFrame,
    ::testing::Values(InfoCase{"Info",
                               [](NoteFlagSource c) { return std::make_unique<InfoScene>(c); },
                               textureslot::kFirstCaption},
                      InfoCase{"Info2",
                               [](NoteFlagSource c) { return std::make_unique<InfoScene2>(c); },
                               textureslot::kFirstCredit}),
    [](const auto& info) { return std::string(info.param.what); });

// One execution scene under test: roomMesh is the mesh table entry of its room, and multiplyImage
// is the texture slot of the picture laid over it.
struct ExecutionRenderCase {
    const char* what;
    std::function<std::unique_ptr<ExecutionScene>(NoteFlagSource)> make;
    std::uint32_t roomMesh;
    std::uint32_t multiplyImage;
};

void PrintTo(const ExecutionRenderCase& c, std::ostream* out) {
    *out << c.what;
}

// Gives a factory for one scene type, so the table below needs no lambda per row. The
// unique_ptr<T> it returns converts to unique_ptr<ExecutionScene> when it is stored in `make`, so
// T must derive from ExecutionScene.
template <typename T> auto maker() {
    return [](NoteFlagSource cues) { return std::make_unique<T>(std::move(cues)); };
}

class ExecutionFirstFrame : public SceneFirstFrame,
                            public ::testing::WithParamInterface<ExecutionRenderCase> {};

TEST_P(ExecutionFirstFrame, DrawsTheRoomTimesItsImageAndFlashesWhiteOnACue) {
    // The white box fills the view, so the multiplied picture appears in its pure colours.
    putBoxAt(GetParam().roomMesh);
    putQuartersAt(GetParam().multiplyImage);
    const auto scene = GetParam().make(cues.source());
    firstFrame(*scene);
    expectQuarters({kWhite, kRed, kGreen, kBlue});

    // All four quarters turn white, including those that were red, green and blue. The flash must
    // therefore be drawn after the multiplied picture; the other way round the quarters would show
    // through it.
    cues.play(kFlashChannel);
    scene->update();
    scene->render();
    expectQuarters({kWhite, kWhite, kWhite, kWhite});
    scene->stop();
}

// The room's entry stays null, so drawing has to cope with a missing mesh. Black times any picture
// is black, so the quarters must not appear either.
TEST_P(ExecutionFirstFrame, IsBlackWithoutItsRoom) {
    putQuartersAt(GetParam().multiplyImage);
    const auto scene = GetParam().make({});
    firstFrame(*scene);
    expectQuarters({kBlack, kBlack, kBlack, kBlack});
    scene->stop();
}

// Each row pairs a scene with its own room and picture. Room numbers must stay below kMeshCount,
// which is 20, so 19 is the last that fits.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ExecutionFirstFrame,
    ::testing::Values(
        ExecutionRenderCase{"Chair", maker<ChairScene>(), 1, textureslot::kElectrocution},
        ExecutionRenderCase{"Chamber", maker<ChamberScene>(), 6, textureslot::kGas},
        ExecutionRenderCase{"Injection", maker<InjectionScene>(), 14, textureslot::kInjection},
        ExecutionRenderCase{"Chair2", maker<ChairScene2>(), 5, textureslot::kCuePicture},
        ExecutionRenderCase{"Chamber2", maker<ChamberScene2>(), 12, textureslot::kCuePicture},
        ExecutionRenderCase{"Injection2", maker<InjectionScene2>(), 19, textureslot::kCuePicture}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SceneFirstFrame, ScenesDrawOnlyTheMeshesTheTableHas) {
    // Three meshes where the scenes expect twenty: the rooms stay empty.
    putBoxAt(1);
    // The order matches `expected` below. Only the chair's room, entry 1, lies within the three
    // meshes; the rooms of the other two execution scenes are entries 12 and 14.
    const std::array<std::unique_ptr<Scene>, 4> scenes{
        std::make_unique<InfoScene>(), std::make_unique<ChairScene>(),
        std::make_unique<ChamberScene2>(), std::make_unique<InjectionScene>()};
    const std::array<Rgb, 4> expected{Rgb{77, 77, 77}, kWhite, kBlack, kBlack};
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        Scene& scene = *scenes[i];
        startScene(scene);
        // Replaces the count of twenty that startScene passed. The array is the same, so only the
        // count tells the scene where to stop.
        scene.setMeshes(3, meshList.data());
        scene.update();
        scene.render();
        EXPECT_TRUE(closeTo(pixelAt(400, 300), expected[i]))
            << scene.getName() << ": " << describe(pixelAt(400, 300));
        scene.stop();
    }
}

TEST_F(SceneFirstFrame, GreetingsShowFireTimesFrameWithHeartAndBand) {
    // Three different channel values show which channel each quarter of the frame lets through:
    // red keeps 200, green 100 and blue 50.
    setTexture(textureslot::kFirstFire, makeSolidTexture({200, 100, 50}));
    putQuartersAt(textureslot::kGreetingsFrame);
    setTexture(textureslot::kHeart, makeSolidTexture(kBlack));
    // The top strip of the greetings is black, the rest white.
    setTexture(textureslot::kGreetings,
               makeTexture([](int, int y) { return y < 2 ? kBlack : kWhite; }));
    GreetingsScene greetings;
    firstFrame(greetings);
    expectQuarters({{200, 100, 50}, {200, 0, 0}, {0, 100, 0}, {0, 0, 50}});
    // Without the heart this point in the top left quarter would be (200, 100, 50).
    EXPECT_EQ(pixelAt(125, 225), kBlack) << "heart";
    // The black comes from the top two of the texture's sixteen rows. The point lies in the top
    // right quarter, which is (200, 0, 0) without the band.
    EXPECT_EQ(pixelAt(475, 275), kBlack) << "band";
    EXPECT_TRUE(closeTo(pixelAt(300, 380), {0, 100, 0})) << "below the band";
    greetings.stop();
}

} // namespace
