// The timeline over a scripted clock: switches at strict boundaries, at most
// one per frame, nominal ends, looping and the end of the demo.
#include "app/Demo.h"
#include "content/DemoTimeline.h"
#include "system/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The demo's own scene lengths, in playing order.
const std::vector<float> kDemoLengths = [] {
    // Read from the demo's own table, so these tests follow a change of the scene lengths.
    std::vector<float> lengths;
    for (const TimelineScene& scene : kDemoTimeline)
        lengths.push_back(scene.length);
    return lengths;
}();

// Where a scene of the demo ends, as the timeline's float clock has it, and in ms.
float endOf(TimelineEntry entry) {
    // Narrowed to float because the state's times are floats and the tests compare them exactly.
    return static_cast<float>(timelineScene(entry).end);
}
std::uint32_t endMs(TimelineEntry entry) {
    // Seconds to whole milliseconds; the conversion drops a fraction.
    return static_cast<std::uint32_t>(timelineScene(entry).end * 1000.0);
}
const float kDemoEnd = static_cast<float>(kDemoSeconds);
const std::uint32_t kDemoEndMs = static_cast<std::uint32_t>(kDemoSeconds * 1000.0);
// The second pass's first scene ends one intro after the demo's end.
const float kSecondIntroEnd = kDemoEnd + endOf(TimelineEntry::Intro);

// One call made on a scene. The defaulted comparison lets whole logs be compared in one
// expectation.
struct Call {
    std::string what;
    int scene;
    bool operator==(const Call&) const = default;
};
using CallLog = std::vector<Call>;

// A scene that draws nothing and writes each call with its index into a log shared by the scenes
// of one demo, so the order across scenes can be checked.
class RecordingScene : public Scene {
public:
    RecordingScene(int sceneIndex, float sceneLength, CallLog& calls)
        : index(sceneIndex), wantedLength(sceneLength), log(calls) {}
    void setup() override {
        log.push_back({"setup", index});
        // The length is given only here, so a scene's end cannot be worked out before its setup()
        // has run.
        setLength(wantedLength);
    }
    void start() override { log.push_back({"start", index}); }
    void stop() override { log.push_back({"stop", index}); }
    void update() override { log.push_back({"update", index}); }
    void render() override { log.push_back({"render", index}); }
    AppState* sharedState() const { return state; }

private:
    int index;
    float wantedLength;
    CallLog& log;
};

// The real demo with recording scenes and no window: it fills the scene table and makes the state
// itself, since openWindow() is not called.
class TimelineDemo : public Demo {
public:
    TimelineDemo(const std::vector<float>& lengths, bool loop) {
        settings.loop = loop;
        setSettings(&settings);
        state = std::make_unique<AppState>();
        for (std::size_t i = 0; i < lengths.size(); ++i)
            sceneTable.push_back(
                std::make_unique<RecordingScene>(static_cast<int>(i), lengths[i], calls));
    }
    // A frame with the clock at `tick` ms; the loop began at tick 0.
    void frameAt(std::uint32_t tick) {
        // The clock is set before the frame, which reads it through the tick source.
        now = tick;
        frame(0.0f);
    }
    AppState& clock() { return *getState(); }
    const RecordingScene& scene(int i) const {
        return static_cast<const RecordingScene&>(*sceneTable[i]);
    }
    int count(const std::string& what, int scene) const {
        // Each comparison adds 1 when both the call and the scene match, and 0 otherwise.
        int n = 0;
        for (const Call& call : calls)
            n += call.what == what && call.scene == scene;
        return n;
    }

    CallLog calls;
    std::uint32_t now = 0;

private:
    DisplaySettings settings;
};

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The source looks at the demo pointer on each reading, so it follows the demo that make()
        // created last and gives 0 while there is none. It captures the fixture, so TearDown
        // removes it.
        setTickSource([this] { return demo ? demo->now : 0u; });
    }
    void TearDown() override { setTickSource({}); }
    // Set up; the log then starts after the set-up unless asked to keep it.
    TimelineDemo& make(const std::vector<float>& lengths, bool loop = false,
                       bool keepSetup = false) {
        demo = std::make_unique<TimelineDemo>(lengths, loop);
        // This also starts scene 0. Once the log is cleared, a "start" of scene 0 in it can only
        // come from a later pass.
        demo->setupScenes();
        if (!keepSetup)
            demo->calls.clear();
        return *demo;
    }
    std::unique_ptr<TimelineDemo> demo;
};

TEST_F(TimelineTest, SetupSetsUpEverySceneAndStartsTheFirstBeforeTheNext) {
    // A local demo, not the fixture's: the clock therefore reads 0 throughout the set-up.
    TimelineDemo timeline(kDemoLengths, false);
    ASSERT_TRUE(timeline.setupScenes());
    ASSERT_GE(timeline.calls.size(), 3u);
    EXPECT_EQ(timeline.calls[0], (Call{"setup", 0}));
    EXPECT_EQ(timeline.calls[1], (Call{"start", 0}));
    EXPECT_EQ(timeline.calls[2], (Call{"setup", 1}));
    // One setup for each scene plus the single start of scene 0.
    EXPECT_EQ(timeline.calls.size(), kDemoLengths.size() + 1);
    EXPECT_EQ(timeline.clock().sceneEnd, endOf(TimelineEntry::Intro));
    EXPECT_EQ(timeline.clock().sceneStart, 0.0f);
    EXPECT_EQ(timeline.clock().demoTime, 0.0f);
    for (int i = 0; i < int(kDemoLengths.size()); ++i)
        EXPECT_EQ(timeline.scene(i).sharedState(), timeline.getState());
}

TEST_F(TimelineTest, AtExactlyTheBoundaryTheOldSceneIsStillCurrent) {
    TimelineDemo& timeline = make(kDemoLengths);
    // The intro's end in ms times 0.001f is its end exactly as a float.
    timeline.frameAt(endMs(TimelineEntry::Intro));
    ASSERT_EQ(timeline.clock().demoTime, endOf(TimelineEntry::Intro));
    EXPECT_EQ(timeline.currentSceneIndex(), 0u);
    EXPECT_EQ(timeline.calls, (CallLog{{"update", 0}, {"render", 0}}));
    EXPECT_FLOAT_EQ(timeline.clock().sceneTime, endOf(TimelineEntry::Intro));

    // One millisecond past the boundary is enough. The new scene starts at the time of this frame,
    // so its own time is 0, while its end comes from the table.
    timeline.frameAt(endMs(TimelineEntry::Intro) + 1);
    EXPECT_EQ(timeline.currentSceneIndex(), 1u);
    EXPECT_EQ(timeline.clock().sceneEnd, endOf(TimelineEntry::Info));
    EXPECT_EQ(timeline.clock().sceneStart, timeline.clock().demoTime);
    EXPECT_EQ(timeline.clock().sceneTime, 0.0f);
    // The first two entries are the update and render of the frame on the boundary.
    EXPECT_EQ(CallLog(timeline.calls.begin() + 2, timeline.calls.end()),
              (CallLog{{"stop", 0}, {"start", 1}, {"update", 1}, {"render", 1}}));
}

TEST_F(TimelineTest, ASlowFrameOverTwoBoundariesPlaysTheSkippedSceneForOneFrame) {
    TimelineDemo& timeline = make(kDemoLengths);
    timeline.frameAt(endMs(TimelineEntry::Intro) - 1000);
    const std::uint32_t late = endMs(TimelineEntry::Info) + 500; // past the first two ends
    // Both ends have passed, yet only one switch is made. Scene 1 starts 500 ms after its own
    // nominal end, which is why the next frame, 16 ms later, leaves it.
    timeline.frameAt(late);
    EXPECT_EQ(timeline.currentSceneIndex(), 1u);
    EXPECT_EQ(timeline.clock().sceneEnd, endOf(TimelineEntry::Info));
    EXPECT_FLOAT_EQ(timeline.clock().sceneStart, float(late) / 1000.0f);
    timeline.frameAt(late + 16);
    EXPECT_EQ(timeline.currentSceneIndex(), 2u);
    EXPECT_EQ(timeline.clock().sceneEnd, endOf(TimelineEntry::Chair))
        << "the next end stays nominal";
    EXPECT_EQ(timeline.calls, (CallLog{{"update", 0},
                                       {"render", 0},
                                       {"stop", 0},
                                       {"start", 1},
                                       {"update", 1},
                                       {"render", 1},
                                       {"stop", 1},
                                       {"start", 2},
                                       {"update", 2},
                                       {"render", 2}}));
}

TEST_F(TimelineTest, ASceneOfLengthZeroIsLeftAtTheNextFrame) {
    // The ends are 1, 1 and 2 seconds. At 1001 ms scene 1 is entered with its end already past,
    // and at 1002 ms scene 2 follows; its end stays at 2 seconds and does not become 2.002.
    TimelineDemo& timeline = make({1.0f, 0.0f, 1.0f});
    timeline.frameAt(1001);
    EXPECT_EQ(timeline.currentSceneIndex(), 1u);
    timeline.frameAt(1002);
    EXPECT_EQ(timeline.currentSceneIndex(), 2u);
    EXPECT_EQ(timeline.clock().sceneEnd, 2.0f);
}

// Frames every 16 ms until the first frame that is back on scene 0.
std::uint32_t playUntilBackAtTheFirstScene(TimelineDemo& timeline) {
    std::uint32_t tick = 0;
    // Play begins on scene 0, so being there counts as a return only after another scene has been
    // seen.
    bool leftFirst = false;
    // The limit keeps a timeline that never comes back from looping forever; the tick returned is
    // then past it.
    while (tick < 200000) {
        tick += 16;
        timeline.frameAt(tick);
        if (timeline.currentSceneIndex() != 0)
            leftFirst = true;
        else if (leftFirst)
            return tick;
    }
    return tick;
}

TEST_F(TimelineTest, LoopingStartsTheSecondPassAfterTheWholeDemo) {
    TimelineDemo& timeline = make(kDemoLengths, true);
    const std::uint32_t tick = playUntilBackAtTheFirstScene(timeline);
    EXPECT_GT(timeline.clock().demoTime, kDemoEnd);
    // Frames come every 16 ms, so the first one beyond the end is at most 16 ms late.
    EXPECT_LE(tick, kDemoEndMs + 16) << "the first frame after the demo's end";
    EXPECT_EQ(timeline.clock().sceneEnd, kSecondIntroEnd);
    EXPECT_TRUE(timeline.clock().running);
    EXPECT_EQ(timeline.calls.back(), (Call{"render", 0}));
    // The start made during set-up was cleared from the log, so this one belongs to the second
    // pass.
    EXPECT_EQ(timeline.count("start", 0), 1);
    for (int i = 1; i < int(kDemoLengths.size()); ++i) {
        EXPECT_EQ(timeline.count("start", i), 1) << i;
        EXPECT_EQ(timeline.count("stop", i), 1) << i;
    }
}

TEST_F(TimelineTest, WithoutLoopTheDemoEndsWithTheFirstSceneStartedOnceMore) {
    // The set-up calls are kept here, so scene 0 counts two starts: one from the set-up and one at
    // the end of the demo.
    TimelineDemo& timeline = make(kDemoLengths, false, true);
    playUntilBackAtTheFirstScene(timeline);
    EXPECT_FALSE(timeline.clock().running);
    EXPECT_EQ(timeline.calls.back(), (Call{"start", 0})) << "no update or render after the end";
    EXPECT_EQ(timeline.count("start", 0), 2);
    EXPECT_EQ(timeline.count("stop", 0), 1);
    EXPECT_EQ(timeline.clock().sceneEnd, kSecondIntroEnd);
    const std::size_t before = timeline.calls.size();
    const float endedAt = timeline.clock().demoTime;
    // The clock moves on by some 6 seconds, but the stopped demo must neither call a scene nor
    // take over the new time.
    timeline.frameAt(kDemoEndMs + 6000);
    EXPECT_EQ(timeline.calls.size(), before) << "a stopped demo does nothing";
    EXPECT_EQ(timeline.clock().demoTime, endedAt);
}

TEST_F(TimelineTest, AnEmptyTableOnlyKeepsTheTime) {
    // With no scenes there is nothing to index or switch to; the frame must still turn 5000 ms
    // into 5 seconds and leave the demo running.
    TimelineDemo& timeline = make({});
    timeline.frameAt(5000);
    EXPECT_FLOAT_EQ(timeline.clock().demoTime, 5.0f);
    EXPECT_TRUE(timeline.clock().running);
    EXPECT_TRUE(timeline.calls.empty());
}

TEST(SceneTest, ASceneThatSetsNothingRunsFiveSecondsUndefined) {
    Scene scene;
    // The base class's own setup() leaves length and name at their defaults.
    scene.setup();
    EXPECT_EQ(scene.getLength(), 5.0f);
    EXPECT_STREQ(scene.getName(), "Undefined");
    scene.setLength(12.25f);
    EXPECT_EQ(scene.getLength(), 12.25f);
}

} // namespace
