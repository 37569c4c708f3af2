// Every shot of the three rooms and the six shot orders, pinned against the
// shot tables as written: each shot's motion per update, its camera at the
// parameters one update gives, and the update on which it ends.
#include "scenes/ExecutionScene.h"
#include "tests/scenes/SceneFixture.h"

#include <GL/gl.h>

#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace {

// A camera as plain numbers, with angles in degrees. The half turn about y is common to all shots,
// so expectedModelview() adds it and it is not kept here.
struct Camera {
    std::array<float, 3> translate;
    float aboutX;
    std::optional<float> aboutZ; // none: no turn about z
};

// One row of a shot table. `perUpdate` lists angle, pos and pos2 in that order; `camera` and
// `ends` are given the sums reached so far, not the rates.
struct ExpectedShot {
    ShotParams perUpdate; // at a frame step of 1
    std::function<Camera(const ShotParams&)> camera;
    std::function<bool(const ShotParams&)> ends; // empty: never
};

// The tables give rates as s x rate x 0.01, with 0.01 in single precision.
constexpr float rate(float perHundred) {
    // rate(-420) is -4.2 per update. Keep the order of the factors: the test compares the scene's
    // parameters with these values for exact equality, and another order could round differently.
    return 1.0f * perHundred * 0.01f;
}

// A shot's letter is its place here, A for index 0, so rows must not be reordered. Limits are
// strict: shot A moves pos2 by -2, stands at -30 after 15 updates and ends on the 16th.
const std::array<ExpectedShot, 7> kChair{{
    {{0, rate(-420), rate(-200)},
     [](const ShotParams& p) {
         return Camera{{1, p.pos2 - 20, -48}, 85, p.pos + 238};
     },
     [](const ShotParams& p) { return p.pos2 < -30; }},
    {{rate(1380), 0, 0},
     [](const ShotParams& p) {
         return Camera{{1, -20, -78}, 85, p.angle};
     },
     {}},
    {{0, rate(880), 0},
     [](const ShotParams& p) {
         return Camera{{1, -20, p.pos - 115}, 85, 45};
     },
     [](const ShotParams& p) { return p.pos > 50; }},
    {{0, rate(420), rate(200)},
     [](const ShotParams& p) {
         return Camera{{1, p.pos2 - 40, -48}, 85, p.pos + 100};
     },
     [](const ShotParams& p) { return p.pos2 > 30; }},
    {{rate(-1380), 0, 0},
     [](const ShotParams& p) {
         return Camera{{1, -20, -78}, 85, p.angle};
     },
     {}},
    {{0, rate(880), 0},
     [](const ShotParams& p) {
         // Shot F has the same motion as shot C but backs away where C comes closer. With 8.8 per
         // update both stand at 44 after five updates and end on the sixth, at 52.8.
         return Camera{{1, -20, -55 - p.pos}, 85, 225};
     },
     [](const ShotParams& p) { return p.pos > 50; }},
    {{0, rate(680), 0},
     [](const ShotParams& p) {
         return Camera{{p.pos - 40, -20, -78}, 85, 180};
     },
     [](const ShotParams& p) { return p.pos > 100; }},
}};

// Shot A moves by -1.8 per update, so it is at -39.6 after 22 updates and passes -40 on the 23rd.
const std::array<ExpectedShot, 5> kChamber{{
    {{0, rate(-180), 0},
     [](const ShotParams& p) {
         return Camera{{-p.pos, -20, -48}, 95, 233};
     },
     [](const ShotParams& p) { return p.pos < -40; }},
    {{0, rate(380), rate(260)},
     [](const ShotParams& p) {
         // Of shot B's two limits pos2 is met first: 12 updates give 31.2, while pos needs 14 to
         // pass 50.
         return Camera{{40, -1 - p.pos2, -28}, 95, p.pos + 180};
     },
     [](const ShotParams& p) { return p.pos > 50 || p.pos2 > 30; }},
    {{0, rate(220), 0},
     [](const ShotParams& p) {
         return Camera{{-1, p.pos - 25, -40}, 95, 223};
     },
     [](const ShotParams& p) { return p.pos > 35; }},
    {{0, rate(220), 0},
     [](const ShotParams& p) {
         return Camera{{p.pos - 25, -10, -40}, 105, 265};
     },
     [](const ShotParams& p) { return p.pos > 85; }},
    {{0, rate(210), 0},
     [](const ShotParams& p) {
         return Camera{{40 - p.pos, -1 - p.pos, -28}, 95, 180};
     },
     [](const ShotParams& p) { return p.pos > 25; }},
}};

const std::array<ExpectedShot, 7> kInjection{{
    {{0, rate(1220), 0},
     [](const ShotParams& p) {
         return Camera{{1, -25, -58}, 95, p.pos};
     },
     {}},
    {{0, rate(220), 0},
     [](const ShotParams& p) {
         // The only camera without a turn about z, so expectedModelview() leaves out that
         // rotation.
         return Camera{{-6.8f, p.pos - 15, -60}, 180, std::nullopt};
     },
     [](const ShotParams& p) { return p.pos > 60; }},
    {{0, rate(-1220), 0},
     [](const ShotParams& p) {
         return Camera{{1, -25, -58}, 95, p.pos - 180};
     },
     {}},
    {{0, rate(820), rate(1100)},
     [](const ShotParams& p) {
         // Here pos decides the end: 8.2 per update passes 60 on the eighth, when pos2 has reached
         // only 88 of its 160.
         return Camera{{12, -25, p.pos - 60}, 115, 225 - p.pos2};
     },
     [](const ShotParams& p) { return p.pos > 60 || p.pos2 > 160; }},
    {{0, rate(520), 0},
     [](const ShotParams& p) {
         return Camera{{45 - p.pos, -20, -60}, 115, 270};
     },
     [](const ShotParams& p) { return p.pos > 75; }},
    {{0, rate(680), 0},
     [](const ShotParams& p) {
         return Camera{{1, -15, p.pos - 68}, 85, 225};
     },
     [](const ShotParams& p) { return p.pos > 90; }},
    {{0, rate(130), 0},
     [](const ShotParams& p) {
         return Camera{{35 - p.pos, -35, -10}, 115, 270};
     },
     [](const ShotParams& p) { return p.pos > 50; }},
}};

// A scene with the room table it draws from and the order it plays it in. `room` is only a view,
// which is valid because the tables are constants that live for the whole program.
struct OrderCase {
    const char* what;
    std::function<std::unique_ptr<ExecutionScene>(NoteFlagSource)> make;
    std::span<const ExpectedShot> room;
    const char* order; // shot letters
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.what;
}

template <typename T> auto maker() {
    return [](NoteFlagSource cues) { return std::make_unique<T>(std::move(cues)); };
}

using Matrix = std::array<float, 16>;

// Runs the camera's GL calls on an identity matrix and reads the product back, so two cameras can
// be compared by their effect. It needs a current GL context and leaves the camera in the
// modelview matrix.
Matrix modelview(const std::function<void()>& camera) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    camera();
    Matrix matrix{};
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.data());
    return matrix;
}

// Translate, about x, the half turn about y, about z: as the tables define a camera.
Matrix expectedModelview(const Camera& camera) {
    return modelview([&] {
        // GL multiplies each call on the right, so a vertex is turned about z first and moved
        // last. Swapping calls would give another matrix.
        glTranslatef(camera.translate[0], camera.translate[1], camera.translate[2]);
        glRotatef(camera.aboutX, 1, 0, 0);
        glRotatef(180, 0, 1, 0);
        if (camera.aboutZ)
            glRotatef(*camera.aboutZ, 0, 0, 1);
    });
}

ShotParams afterUpdates(const ShotParams& perUpdate, int updates) {
    ShotParams params;
    // Adds step by step instead of multiplying by the count, so rounding builds up as in a running
    // sum and the limit is crossed on the same update.
    for (int i = 0; i < updates; ++i) {
        params.angle += perUpdate.angle;
        params.pos += perUpdate.pos;
        params.pos2 += perUpdate.pos2;
    }
    return params;
}

// The update on which the shot ends by its own limit; 0 for never (within 2000).
int endingUpdate(const ExpectedShot& shot) {
    // `ends` is tested for content first, because calling an empty std::function throws. Such
    // shots run through the whole range and give 0.
    for (int update = 1; update <= 2000; ++update)
        if (shot.ends && shot.ends(afterUpdates(shot.perUpdate, update)))
            return update;
    return 0;
}

class ShotTables : public SceneTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ShotTables, EveryShotOfTheOrderMovesFramesAndEndsAsTabled) {
    const std::string order = GetParam().order;
    const auto scene = GetParam().make(cues.source());
    // A step of 1 makes each update move a shot by exactly its `perUpdate` values.
    startScene(*scene, 1.0f);
    for (std::size_t position = 0; position < order.size(); ++position) {
        const ExpectedShot& shot = GetParam().room[std::size_t(order[position] - 'A')];
        SCOPED_TRACE(std::string("shot ") + order[position]);
        ASSERT_EQ(scene->getDirector().getShotIndex(), std::int32_t(position));
        const int ends = endingUpdate(shot);
        // Stops one update short of the end. Chair shot A ends on update 16, so it gets 15
        // updates, must still be current, and moves on with the next.
        const int updates = ends == 0 ? 2000 : ends - 1;
        for (int i = 0; i < updates; ++i) {
            scene->update();
            if (i == 0) {
                const ShotParams& params = scene->getDirector().getParams();
                // After one update the parameters equal the rates only if the shot began at zero,
                // so this also checks the reset between shots.
                EXPECT_EQ(params.angle, shot.perUpdate.angle);
                EXPECT_EQ(params.pos, shot.perUpdate.pos);
                EXPECT_EQ(params.pos2, shot.perUpdate.pos2);
                // The scene's camera and the tabled one go through the same helper, which makes
                // the matrices comparable element by element. The tolerance is for rounding in the
                // GL products.
                const Matrix actual = modelview([&] { scene->getDirector().applyCamera(); });
                const Matrix expected = expectedModelview(shot.camera(params));
                for (std::size_t k = 0; k < 16; ++k)
                    EXPECT_NEAR(actual[k], expected[k], 1e-4f) << "element " << k;
            }
        }
        ASSERT_EQ(scene->getDirector().getShotIndex(), std::int32_t(position))
            << "ended before update " << updates + 1;
        if (ends == 0) {
            // A shot that never ends moves on at a cut only.
            cues.play(kCutChannel);
            scene->update();
            cues.silence();
        } else {
            // No cue is playing here, so only the shot's own limit can move the scene on.
            scene->update();
        }
    }
    EXPECT_EQ(scene->getDirector().getShotIndex(), 0) << "after the last shot, the first";
}

// The second scene of each room shares the first one's table and plays each shot once in another
// order: position 0 of Chair2 is shot F, the sixth row of kChair.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ShotTables,
    ::testing::Values(OrderCase{"Chair", maker<ChairScene>(), kChair, "ABCDEFG"},
                      OrderCase{"Chamber", maker<ChamberScene>(), kChamber, "ABCDE"},
                      OrderCase{"Injection", maker<InjectionScene>(), kInjection, "ABCDEFG"},
                      OrderCase{"Chair2", maker<ChairScene2>(), kChair, "FBCDGAE"},
                      OrderCase{"Chamber2", maker<ChamberScene2>(), kChamber, "DBEAC"},
                      OrderCase{"Injection2", maker<InjectionScene2>(), kInjection, "FDCBEAG"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
