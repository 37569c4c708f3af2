// The scenes' animation by scripted frame steps and scripted music cues.
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "scenes/ExecutionScene.h"
#include "scenes/GreetingsScene.h"
#include "scenes/InfoScene.h"
#include "scenes/IntroScene.h"
#include "tests/scenes/SceneFixture.h"

#include <functional>
#include <set>
#include <vector>

namespace {

// One frame step is 75 ms of scene time, so a 15 ms frame is a step of 0.2.
constexpr float kMs15 = 15.0f / 75.0f; // frame step of a 15 ms frame

// How many frames of `frameMs` a scene's whole length holds.
int framesThrough(TimelineEntry entry, int frameMs) {
    // The length goes to whole milliseconds first, and the integer division then drops a last
    // partial frame: 10 s at 15 ms gives 10000 / 15 = 666 frames.
    return int(timelineScene(entry).length * 1000.0f) / frameMs;
}

// Scene times (in seconds, at 15 ms frames) at which `value` changes.
template <typename Read> std::vector<float> changeTimes(Scene& scene, Read value, float seconds) {
    std::vector<float> times;
    auto last = value();
    const int updates = int(seconds / 0.015f);
    for (int i = 1; i <= updates; ++i) {
        scene.update();
        if (value() != last) {
            times.push_back(float(i) * 0.015f);
            last = value();
        }
    }
    return times;
}

using SceneTestUpdate = SceneTest;

TEST_F(SceneTestUpdate, IntroBreathesBetweenItsBoundsAndTheSpriteFollows) {
    IntroScene intro;
    // A 16 ms frame is a step of about 0.213, so the 10.5 steps from bottom to top take 10.5 /
    // 0.213, or a little over 49 frames.
    startScene(intro, 16.0f / 75.0f);
    float lowest = 1.0f;
    float highest = 0.0f;
    int firstTop = 0;
    for (int frame = 1; frame <= framesThrough(TimelineEntry::Intro, 16); ++frame) {
        intro.update();
        const float target = intro.getTargetAlpha();
        lowest = std::min(lowest, target);
        highest = std::max(highest, target);
        // Frames count from 1, so 0 can mean that the top hasn't been reached yet. Later visits to
        // 0.65 leave the first one in place. The exact comparison relies on the target being set
        // to its bound there, not merely coming near it.
        firstTop = firstTop == 0 && target == 0.65f ? frame : firstTop;
        EXPECT_GE(intro.getNoise().getAlpha(), 0.3f);
        EXPECT_LE(intro.getNoise().getAlpha(), 0.65f);
    }
    EXPECT_EQ(lowest, 0.3f);
    EXPECT_EQ(highest, 0.65f);
    // 10.5 frame steps from bottom to top: about 50 frames of 16 ms.
    EXPECT_NEAR(firstTop, 50, 1);
}

TEST_F(SceneTestUpdate, IntroTitleChangesAtItsTimesAndStaysInTheList) {
    IntroScene intro;
    startScene(intro, kMs15);
    EXPECT_EQ(intro.getImageIndex(), textureslot::kFilmFrame);
    const auto times = changeTimes(
        intro, [&] { return intro.getImageIndex(); }, timelineScene(TimelineEntry::Intro).length);
    // The size is asserted first because the two lines below index into the vector.
    ASSERT_EQ(times.size(), 2u);
    // The tolerance is about two frames of 15 ms, and the second change gets twice that, as
    // lateness in the first change can carry over into it.
    EXPECT_NEAR(times[0], 3.375f, 0.031f);
    EXPECT_NEAR(times[1], 6.75f, 0.061f);
    EXPECT_EQ(intro.getImageIndex(), textureslot::kPresents);

    // Left running far past its length, the title index stays inside the list.
    runUpdates(intro, 200 * 1000 / 15);
    EXPECT_EQ(intro.getImageIndex(), kTextureCount - 1);
}

// One info scene with its expected captions. The change times are in seconds from the start of the
// scene, and the captions are expected at consecutive texture indices from firstCaption on.
struct CaptionCase {
    const char* what;
    std::function<std::unique_ptr<InfoSceneBase>()> make;
    TimelineEntry entry;
    std::uint32_t firstCaption;
    float firstChange;
    float secondChange;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CaptionCase& c, std::ostream* out) {
    *out << c.what;
}

class InfoCaptions : public SceneTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(InfoCaptions, ChangeAtTheirTimesWithinTheSceneLength) {
    const CaptionCase& c = GetParam();
    const auto scene = c.make();
    startScene(*scene, kMs15);
    const float length = timelineScene(c.entry).length;
    EXPECT_EQ(scene->getLength(), length);
    EXPECT_EQ(scene->getCaptionIndex(), c.firstCaption);
    const auto times = changeTimes(
        *scene, [&] { return scene->getCaptionIndex(); }, length);
    // Two changes mean three captions within the scene's length, which is why the index ends at
    // firstCaption + 2.
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], c.firstChange, 0.031f);
    EXPECT_NEAR(times[1], c.secondChange, 0.061f);
    EXPECT_EQ(scene->getCaptionIndex(), c.firstCaption + 2);
}

// Run far past its length, a scene keeps its caption inside the texture list.
TEST_P(InfoCaptions, StayInsideTheTextureListLongPastTheSceneLength) {
    const auto scene = GetParam().make();
    // A whole frame step per update makes the 20000 updates below cover 20000 x 75 ms = 1500 s of
    // scene time.
    startScene(*scene, 1.0f);
    std::uint32_t last = scene->getCaptionIndex();
    for (int i = 0; i < 20000; ++i) {
        scene->update();
        last = scene->getCaptionIndex();
        // ASSERT ends the loop at the first index outside the list, so a failure reports one
        // update number and not thousands.
        ASSERT_LT(last, kTextureCount) << "after " << i + 1 << " updates";
    }
    EXPECT_EQ(last, kTextureCount - 1) << "it stops at the last entry";
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Scenes, InfoCaptions,
    ::testing::Values(CaptionCase{"first", [] { return std::make_unique<InfoScene>(); },
                                  TimelineEntry::Info, textureslot::kFirstCaption, 8.75f, 17.5f},
                      CaptionCase{"credits", [] { return std::make_unique<InfoScene2>(); },
                                  TimelineEntry::Credits, textureslot::kFirstCredit, 3.75f, 7.5f}),
    [](const auto& info) { return std::string(info.param.what); });

// With a step of 1 each update lowers a running fade by 0.1, so the alphas below can be counted by
// hand from the starting 0.4. The cues are switched between updates because a scene sees only what
// sounds while it updates.
TEST_F(SceneTestUpdate, InfoNoiseComesOnWithTheCutAndFadesWithTheFadeChannel) {
    InfoScene info(cues.source());
    startScene(info, 1.0f);
    EXPECT_FALSE(info.isNoiseOn());

    cues.play(kCutChannel);
    info.update();
    EXPECT_TRUE(info.isNoiseOn());
    // The cut note has to end before the fade is tested, since a sounding cut holds the alpha at
    // 0.4.
    cues.silence();
    cues.play(kFadeChannel);
    info.update();
    EXPECT_TRUE(info.isNoiseFading());
    cues.silence();
    // The update that heard the fade note only started the fade, and this one takes the first 0.1
    // off: 0.4 becomes 0.3.
    info.update();
    EXPECT_FLOAT_EQ(info.getNoiseAlpha(), 0.3f);

    // A cut row during the fade holds the alpha at 0.4 for as long as the row lasts.
    cues.play(kCutChannel);
    runUpdates(info, 3);
    EXPECT_FLOAT_EQ(info.getNoiseAlpha(), 0.4f);
    EXPECT_TRUE(info.isNoiseFading());
    cues.silence();
    info.update();
    EXPECT_FLOAT_EQ(info.getNoiseAlpha(), 0.3f);
    // Two more steps bring 0.3 down to about 0.1, so the noise is still showing here.
    runUpdates(info, 2);
    EXPECT_TRUE(info.isNoiseOn());
    runUpdates(info, 2); // 0.1 per frame step, down to 0 or below
    EXPECT_FALSE(info.isNoiseOn());
    EXPECT_FALSE(info.isNoiseFading());
    // The end of the fade puts the alpha back to 0.4, ready for the next time the noise comes on.
    EXPECT_FLOAT_EQ(info.getNoiseAlpha(), 0.4f);
}

// A fade cue is obeyed even when no cut has turned the noise on. It must still run out and restore
// the alpha, or a later cut would begin with a half-finished fade.
TEST_F(SceneTestUpdate, InfoFadeWhileTheNoiseIsOffRunsDownUnseen) {
    InfoScene2 info(cues.source());
    startScene(info, 1.0f);
    cues.play(kFadeChannel);
    info.update();
    cues.silence();
    // The cue's own update and these three leave the alpha near 0.1 with the fade still running;
    // the next two end it.
    runUpdates(info, 3);
    EXPECT_TRUE(info.isNoiseFading());
    runUpdates(info, 2);
    EXPECT_FALSE(info.isNoiseOn());
    EXPECT_FALSE(info.isNoiseFading());
    EXPECT_FLOAT_EQ(info.getNoiseAlpha(), 0.4f);
}

// The angle grows by 1 degree per frame step plus a fixed 0.1 per update. One second is 1000 / 75
// = 13.33 steps at either rate, so 60 updates give 13.33 + 6 = 19.33 degrees and 30 give 13.33 + 3
// = 16.33. Scaling the fixed part by the frame step would make the two results equal and fail this
// test.
TEST_F(SceneTestUpdate, GearTurnsFasterAtHigherFrameRates) {
    // The fixed 0.1 degree per update is the scene's character.
    auto degreesInOneSecond = [this](int framesPerSecond) {
        InfoScene info;
        startScene(info, 1000.0f / float(framesPerSecond) / 75.0f);
        runUpdates(info, framesPerSecond);
        return info.getAngle();
    };
    EXPECT_NEAR(degreesInOneSecond(60), 19.33f, 0.01f);
    EXPECT_NEAR(degreesInOneSecond(30), 16.33f, 0.01f);
}

// One room scene and what sets it apart from the others. shotsInOrder is how many shots pass
// before the order comes back to the first, so the expected shot after n cuts is n modulo this
// number.
struct ExecutionCase {
    const char* what;
    std::function<std::unique_ptr<ExecutionScene>(NoteFlagSource)> make;
    TimelineEntry entry;
    std::int32_t shotsInOrder;
    std::uint32_t firstImage; // multiply image at the start of a run
    std::uint32_t laterImage; // after 750 ms without cues
};

void PrintTo(const ExecutionCase& c, std::ostream* out) {
    *out << c.what;
}

// Returns a callable that builds a T with the given cue source. The cases can then hold different
// scene classes behind one std::function type, as the unique_ptr to T converts to one to
// ExecutionScene.
template <typename T> auto maker() {
    return [](NoteFlagSource cues) { return std::make_unique<T>(std::move(cues)); };
}

class ExecutionScenes : public SceneTest, public ::testing::WithParamInterface<ExecutionCase> {
protected:
    // The scene reads the fixture's scripted cues, so cues.play() and cues.silence() in a test
    // reach it at its next update.
    std::unique_ptr<ExecutionScene> makeScene() { return GetParam().make(cues.source()); }
};

TEST_P(ExecutionScenes, SetUpWithTheNameAndLengthOfTheirTimelineEntry) {
    const auto scene = makeScene();
    scene->setup();
    const TimelineScene& entry = timelineScene(GetParam().entry);
    EXPECT_STREQ(scene->getName(), entry.name);
    EXPECT_EQ(scene->getLength(), entry.length);
}

TEST_P(ExecutionScenes, ACutRowOfSevenUpdatesMovesOnSevenShots) {
    const auto scene = makeScene();
    // The tiny step keeps a shot from reaching its own end within seven updates, so only the cue
    // moves the director on.
    startScene(*scene, 0.01f);
    cues.play(kCutChannel);
    // A held note counts again in each update: one row that lasts seven updates makes seven cuts,
    // not one.
    runUpdates(*scene, 7);
    // Seven shots come back to the first; five move on by two.
    EXPECT_EQ(scene->getDirector().getShotIndex(), 7 % GetParam().shotsInOrder);
    // The last update made a cut too, so the shot it started hasn't moved yet and its parameters
    // are still exactly zero.
    const ShotParams& params = scene->getDirector().getParams();
    EXPECT_EQ(params.angle, 0.0f);
    EXPECT_EQ(params.pos, 0.0f);
    EXPECT_EQ(params.pos2, 0.0f);
}

// A step of 1 lowers the flash by 0.2 per update, so a whole flash takes five updates after the
// one that starts it.
TEST_P(ExecutionScenes, AFlashIsNotRestartedWhileFading) {
    const auto scene = makeScene();
    startScene(*scene, 1.0f);
    cues.play(kFlashChannel);
    scene->update();
    EXPECT_TRUE(scene->getFlashFade().active);
    EXPECT_EQ(scene->getFlashFade().level, 1.0f);
    // This update and the next take the level from 1.0 to 0.8 and 0.6. If the held note restarted
    // the flash, the level would be back at 1.0.
    scene->update(); // the fade runs, and the row still holds the note
    scene->update();
    EXPECT_FLOAT_EQ(scene->getFlashFade().level, 0.6f);
    EXPECT_FLOAT_EQ(scene->getFlash().getAlpha(), 0.6f);
    cues.silence();
    // From 0.6 three updates reach about zero, and the fourth leaves room for rounding. The
    // finished fade then resets its level to 1.0, while the alpha that is drawn has to stay within
    // 0 and 1.
    runUpdates(*scene, 4);
    EXPECT_FALSE(scene->getFlashFade().active);
    EXPECT_EQ(scene->getFlashFade().level, 1.0f);
    EXPECT_GE(scene->getFlash().getAlpha(), 0.0f);
    EXPECT_LE(scene->getFlash().getAlpha(), 1.0f);

    // A note after the fade starts a new flash from full white.
    cues.play(kFlashChannel);
    scene->update();
    cues.silence();
    scene->update();
    EXPECT_FLOAT_EQ(scene->getFlash().getAlpha(), 0.8f);
}

// 750 ms is 50 frames of 15 ms. The checks stand at 49 and 51 updates, because at exactly 50 the
// rounding of the summed steps would decide. The second run shows that starting a scene again also
// restarts the time of its cue picture. Where a case gives the same image twice, the test checks
// instead that the picture never changes.
TEST_P(ExecutionScenes, CuePictureShowsForTheFirst750MsOfEveryRun) {
    const auto scene = makeScene();
    for (int run = 0; run < 2; ++run) {
        startScene(*scene, kMs15);
        EXPECT_EQ(scene->multiplyImage(), GetParam().firstImage);
        runUpdates(*scene, 49); // 735 ms
        EXPECT_EQ(scene->multiplyImage(), GetParam().firstImage);
        runUpdates(*scene, 2); // 765 ms
        EXPECT_EQ(scene->multiplyImage(), GetParam().laterImage);
        scene->stop();
    }
    // Either cue brings it back.
    for (std::size_t channel : {kCutChannel, kFlashChannel}) {
        cues.play(channel);
        scene->update();
        cues.silence();
        EXPECT_EQ(scene->multiplyImage(), GetParam().firstImage);
        // Counted from the update that heard the cue, 51 silent ones are 765 ms, again just past
        // the limit.
        runUpdates(*scene, 51);
        EXPECT_EQ(scene->multiplyImage(), GetParam().laterImage);
    }
}

// In the first three rooms both images are the same, so the picture stays put. In the three that
// return later, the cue picture gives way to the plain one.
INSTANTIATE_TEST_SUITE_P(
    Scenes, ExecutionScenes,
    ::testing::Values(ExecutionCase{"Chair", maker<ChairScene>(), TimelineEntry::Chair, 7,
                                    textureslot::kElectrocution, textureslot::kElectrocution},
                      ExecutionCase{"Chamber", maker<ChamberScene>(), TimelineEntry::Chamber, 5,
                                    textureslot::kGas, textureslot::kGas},
                      ExecutionCase{"Injection", maker<InjectionScene>(), TimelineEntry::Injection,
                                    7, textureslot::kInjection, textureslot::kInjection},
                      ExecutionCase{"Chair2", maker<ChairScene2>(), TimelineEntry::Chair2, 7,
                                    textureslot::kCuePicture, textureslot::kPlainPicture},
                      ExecutionCase{"Chamber2", maker<ChamberScene2>(), TimelineEntry::Chamber2, 5,
                                    textureslot::kCuePicture, textureslot::kPlainPicture},
                      ExecutionCase{"Injection2", maker<InjectionScene2>(),
                                    TimelineEntry::Injection2, 7, textureslot::kCuePicture,
                                    textureslot::kPlainPicture}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SceneTestUpdate, AShotEndingWithACueMovesOnTwice) {
    ChairScene chair(cues.source());
    startScene(chair, 16.0f); // shot A: pos2 reaches -32, past its limit of -30
    // The one update below both ends shot A by its own limit and hears the cut. Each moves the
    // director on by one, so the index goes 0, 1, 2 and shot B is passed over.
    cues.play(kCutChannel);
    chair.update();
    EXPECT_EQ(chair.getDirector().getShotIndex(), 2);
}

TEST_F(SceneTestUpdate, WithoutCutsTheRoomsStopAtTheirEndlessShot) {
    // Chair shot A ends, B turns for good; injection shot A never ends.
    ChairScene chair;
    startScene(chair, kMs15);
    runUpdates(chair, framesThrough(TimelineEntry::Chair, 15));
    EXPECT_EQ(chair.getDirector().getShotIndex(), 1);
    // The large angle shows that shot B was turning for the rest of the scene and hadn't merely
    // stopped at index 1.
    EXPECT_GT(chair.getDirector().getParams().angle, 2000.0f);

    InjectionScene injection;
    startScene(injection, kMs15);
    runUpdates(injection, framesThrough(TimelineEntry::Injection, 15));
    EXPECT_EQ(injection.getDirector().getShotIndex(), 0);
}

TEST_F(SceneTestUpdate, ChamberShotBEndsOnPos2AndTheNextStartsFresh) {
    ChamberScene chamber;
    startScene(chamber, kMs15);
    ShotParams lastOfB;
    while (chamber.getDirector().getShotIndex() != 2) {
        // The parameters are copied before each update, so at the end lastOfB holds shot B as it
        // stood just before the update that finished it. That is why pos2 is still at or under its
        // limit of 30 and pos gets a tolerance of 1. The values beyond the limit can't be read, as
        // the next shot has replaced them.
        if (chamber.getDirector().getShotIndex() == 1) {
            lastOfB = chamber.getDirector().getParams();
        }
        chamber.update();
    }
    EXPECT_NEAR(lastOfB.pos, 44.0f, 1.0f);
    EXPECT_LE(lastOfB.pos2, 30.0f);
    EXPECT_EQ(chamber.getDirector().getParams().pos, 0.0f);
}

TEST_F(SceneTestUpdate, FireLoopsOverItsFramesAndNeverShowsTheLast) {
    GreetingsScene greetings;
    startScene(greetings, (1000.0f / 60) / 75);
    // The frame shown at the start goes in by hand, because the loop only adds what is showing
    // after an update.
    std::set<std::uint32_t> shown{greetings.getFireFrame()};
    std::vector<int> changeFrames;
    for (int frame = 1; frame <= 600; ++frame) {
        const auto before = greetings.getFireFrame();
        greetings.update();
        shown.insert(greetings.getFireFrame());
        if (greetings.getFireFrame() != before) {
            changeFrames.push_back(frame);
        }
    }
    // The set is sorted, so its size together with its first and last entries proves that the
    // frames run without a gap from the first to the one before the last.
    EXPECT_EQ(shown.size(), textureslot::kFireFrames - 1);
    EXPECT_EQ(*shown.begin(), textureslot::kFirstFire);
    EXPECT_EQ(*shown.rbegin(), textureslot::kFirstFire + textureslot::kFireFrames - 2);
    ASSERT_FALSE(changeFrames.empty());
    for (std::size_t i = 0; i < changeFrames.size(); ++i) {
        // Changes must fall on updates 4, 8, 12 and so on. Checking each position, not just the
        // spacing, catches a slow drift.
        EXPECT_EQ(changeFrames[i], int(i + 1) * 4) << "change " << i;
    }
}

TEST_F(SceneTestUpdate, PulseBeatsBetweenZeroAndTwentyFiveEvery750Ms) {
    GreetingsScene greetings;
    startScene(greetings, 0.25f);
    std::vector<int> tops;
    float before = greetings.getPulse();
    for (int update = 1; update <= 400; ++update) {
        greetings.update();
        EXPECT_GE(greetings.getPulse(), 0.0f);
        EXPECT_LE(greetings.getPulse(), 25.0f);
        // Only the arrival at 25 is noted, so a top held for more than one update still counts
        // once.
        if (greetings.getPulse() == 25.0f && before != 25.0f) {
            tops.push_back(update);
        }
        before = greetings.getPulse();
    }
    ASSERT_GE(tops.size(), 3u);
    // 10 frame steps a beat, and an update at each end where the pulse is held.
    EXPECT_NEAR(float(tops[2] - tops[1]) * 0.25f, 10.0f, 0.51f);
}

// The steps are recognised by the line number and not by the strip's coordinate, since the first
// step leaves the coordinate at 1.0 and would go unnoticed.
TEST_F(SceneTestUpdate, GreetingStripsStepDownOncePerSecondAndTheLastIsNeverShown) {
    GreetingsScene greetings;
    startScene(greetings, kMs15);
    std::vector<float> tops{greetings.getStrip()[0].t};
    std::vector<float> stepTimes;
    float hiddenAt = 0.0f;
    for (int update = 1; update <= framesThrough(TimelineEntry::Greetings, 15); ++update) {
        const float line = greetings.getGreetingLine();
        greetings.update();
        if (greetings.getGreetingLine() != line) {
            stepTimes.push_back(float(update) * 0.015f);
            if (greetings.showsBand()) {
                // A step is recorded here only while the band is showing. Nine of the ten steps do
                // so and, with the starting strip, give ten tops; the tenth step hides the band.
                tops.push_back(greetings.getStrip()[0].t);
            } else if (hiddenAt == 0.0f) {
                hiddenAt = float(update) * 0.015f;
            }
        }
    }
    // Strip 0 twice (start and first step), then strips 1 to 8.
    const std::vector<float> expected{1.0f,  1.0f,  0.89f, 0.78f, 0.67f,
                                      0.56f, 0.45f, 0.34f, 0.23f, 0.12f};
    ASSERT_EQ(tops.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(tops[i], expected[i], 1e-5f) << "strip " << i;
    }
    ASSERT_EQ(stepTimes.size(), 10u);
    // A step comes after 66 updates, 66 x 0.015 = 0.99 s, so the tenth falls at 9.9 s, when the
    // band disappears.
    EXPECT_NEAR(stepTimes[0], 0.99f, 0.02f);
    EXPECT_NEAR(hiddenAt, 9.9f, 0.05f);
    EXPECT_EQ(greetings.getGreetingLine(), 10.0f);
}

TEST_F(SceneTestUpdate, SongCuesAreTheRowsHeardAndChannelsTheSongLacksReadAsNoNote) {
    for (std::int32_t flag : songNoteFlags(nullptr)) {
        EXPECT_EQ(flag, 0);
    }
    // The demo's own song, as the build composes it, rendered offline.
    useMusicFiles();
    const std::string path = std::string(BROLVANE_BINARY_DIR) + "/bin/hell_upon_us.xm";
    MusicSong* song = musickit::loadSong(path.c_str(), 0);
    ASSERT_NE(song, nullptr) << path << " (target demo_song)";
    const int channels = musickit::channelCount(song);
    ASSERT_GE(channels, 7);
    // Fewer than 32 channels leaves at least one unused flag for the check after the loop.
    ASSERT_LT(channels, 32);
    {
        // The mixer works on the song by reference, so this block ends its life before freeSong()
        // releases the song.
        OfflineMixer mixer(*song, kMusicRate);
        ASSERT_TRUE(mixer.ready());
        std::vector<std::int16_t> samples;
        std::array<int, 32> notesSeen{};
        for (int block = 0; block < 50 * 40; ++block) { // the first 40 s or so
            const MixedBlock mixed = mixer.mixNext(samples);
            // The flags are read right after the block is mixed, so that both sides describe the
            // same moment of the song.
            const NoteFlags flags = songNoteFlags(song);
            for (std::size_t c = 0; c < flags.size(); ++c) {
                EXPECT_EQ(flags[c], mixed.noteFlags[c]) << "block " << block << " channel " << c;
                notesSeen[c] += flags[c];
            }
        }
        for (std::size_t c = std::size_t(channels); c < notesSeen.size(); ++c) {
            EXPECT_EQ(notesSeen[c], 0) << "channel " << c;
        }
        // Without these three checks the comparison above would also pass on a song that never
        // plays a cue.
        EXPECT_GT(notesSeen[kCutChannel], 0);
        EXPECT_GT(notesSeen[kFlashChannel], 0);
        EXPECT_GT(notesSeen[kFadeChannel], 0);
    }
    musickit::freeSong(song);
}

} // namespace
