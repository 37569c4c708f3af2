// The whole demo captured from our own data (bin/data.rar and bin/hell_upon_us.xm
// of this build): chosen frames of every scene must show what the scene puts
// there, judged by pixel statistics in regions against the images the frames
// are multiplied by.
#include "content/DemoTimeline.h"
#include "tests/capture/CaptureRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Where the frame clock puts the first frame at or after `seconds`.
std::int64_t frameAt(double seconds) {
    const auto ms = static_cast<std::int64_t>(std::llround(seconds * 1000.0));
    return (ms * kFps + 999) / 1000;
}

std::string frameFile(std::int64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    return name;
}

double framesSeconds(std::int64_t frame) {
    return static_cast<double>(frame) / kFps;
}

struct Box {
    int x0, y0, x1, y1; // in the 800 x 600 frame, x1 and y1 excluded
};

// Inside the film-frame edges and vignettes that several images share.
constexpr Box kInner{80, 60, 720, 560};

struct Mean {
    double r = 0, g = 0, b = 0, luma = 0;
};

Mean meanIn(const Image& frame, Box box) {
    Mean mean;
    double count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const std::uint8_t* p = frame.at(x, y);
            mean.r += p[0];
            mean.g += p[1];
            mean.b += p[2];
            mean.luma += frame.luma(x, y);
            ++count;
        }
    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
    mean.luma /= count;
    return mean;
}

bool neutral(const Mean& mean, double tolerance) {
    return std::abs(mean.r - mean.g) < tolerance && std::abs(mean.g - mean.b) < tolerance;
}

// How much of a multiply image shows in the frame, judged on the shapes only it
// has among the candidates (dark in it, light in all others): the frame's mean
// luma on those shapes over its mean around them where every candidate is
// light. Near 0 when the image multiplies the frame, near 1 when it does not.
double ownShapeContrast(const Image& frame, const std::vector<const Image*>& candidates,
                        std::size_t which) {
    enum class Kind { Own, Light, Other };
    const auto lumaOf = [&](std::size_t i, int x, int y) {
        const Image& image = *candidates[i];
        return image.luma(x * image.width / kWidth, y * image.height / kHeight);
    };
    const auto kindAt = [&](int x, int y) {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (i != which && lumaOf(i, x, y) <= 224)
                return Kind::Other;
        const double self = lumaOf(which, x, y);
        return self < 32 ? Kind::Own : self > 224 ? Kind::Light : Kind::Other;
    };
    Box around{kInner.x1, kInner.y1, kInner.x0, kInner.y0};
    for (int y = kInner.y0; y < kInner.y1; ++y)
        for (int x = kInner.x0; x < kInner.x1; ++x)
            if (kindAt(x, y) == Kind::Own)
                around = {std::min(around.x0, x), std::min(around.y0, y),
                          std::max(around.x1, x + 1), std::max(around.y1, y + 1)};
    double own = 0, ownCount = 0, light = 0, lightCount = 0;
    for (int y = std::max(kInner.y0, around.y0 - 10); y < std::min(kInner.y1, around.y1 + 10); ++y)
        for (int x = std::max(kInner.x0, around.x0 - 10); x < std::min(kInner.x1, around.x1 + 10);
             ++x) {
            const Kind kind = kindAt(x, y);
            if (kind == Kind::Own) {
                own += frame.luma(x, y);
                ++ownCount;
            } else if (kind == Kind::Light) {
                light += frame.luma(x, y);
                ++lightCount;
            }
        }
    if (ownCount < 200 || lightCount < 200 || light <= 0)
        return std::nan("no shapes of its own");
    return (own / ownCount) / (light / lightCount);
}

constexpr double kShows = 0.35;  // contrast at most this: the image is there
constexpr double kAbsent = 0.6;  // at least this: it is not
constexpr double kWhite = 250.0; // mean luma of a flashed frame

const fs::path kTextures = fs::path(BROLVANE_BINARY_DIR) / "data/staging/data/textures";

enum class Look { Intro, Gear, Room, Greetings };

struct Moment {
    double seconds;
    const char* what;
    Look look;
    std::vector<std::string> shown;  // multiply images that must show
    std::vector<std::string> absent; // and images of the same kind that must not
};

// Seconds of demo time, this far into a scene.
double into(TimelineEntry entry, double seconds) {
    return timelineScene(entry).start + seconds;
}

using enum TimelineEntry;
const std::vector<Moment> kMoments = {
    {into(Intro, 1.0), "intro before its titles", Look::Intro, {}, {"brolvane", "presents"}},
    {into(Intro, 4.5), "intro, brolvane", Look::Intro, {"brolvane"}, {"presents"}},
    {into(Intro, 8.0), "intro, presents hell upon us", Look::Intro, {"presents"}, {"brolvane"}},
    {into(Info, 3.0), "gear, first caption", Look::Gear, {"intro1"}, {"intro2", "death_text"}},
    {into(Info, 11.0), "gear, second caption", Look::Gear, {"intro2"}, {"intro1", "death_text"}},
    {into(Info, 19.0), "gear, third caption", Look::Gear, {"death_text"}, {"intro1", "intro2"}},
    {into(Greetings, 5.0), "greetings", Look::Greetings, {"greet2"}, {}},
    {into(Credits, 2.0),
     "credits, code",
     Look::Gear,
     {"credit_pq"},
     {"credit_fendraso", "credit_zt"}},
    {into(Credits, 6.0),
     "credits, music",
     Look::Gear,
     {"credit_fendraso"},
     {"credit_pq", "credit_zt"}},
    {into(Credits, 9.5),
     "credits, graphics",
     Look::Gear,
     {"credit_zt"},
     {"credit_pq", "credit_fendraso"}},
};

struct Room {
    const char* name;
    double start, end;
    bool secondSet;
    std::string picture; // the multiply image it shows between flashes
};

Room room(const char* name, TimelineEntry entry, bool secondSet, std::string picture) {
    const TimelineScene& scene = timelineScene(entry);
    return {name, scene.start, scene.end, secondSet, std::move(picture)};
}

// The six room scenes of the timeline.
const std::vector<Room> kRooms = {
    room("electric chair", Chair, false, "electrocution"),
    room("gas chamber", Chamber, false, "gas"),
    room("lethal injection", Injection, false, "injection"),
    room("electric chair again", Chair2, true, "marvuna"),
    room("gas chamber again", Chamber2, true, "marvuna"),
    room("lethal injection again", Injection2, true, "marvuna"),
};

struct CueNote {
    int channel = 0;
    double seconds = 0;
};

// The song's notes on the cue channels, from its cue listing (the song's contract).
std::vector<CueNote> cueNotes() {
    std::ifstream listing(fs::path(BROLVANE_SOURCE_DIR) / "tests/song/hell_upon_us.cues");
    std::string line;
    std::getline(listing, line); // heading
    std::vector<CueNote> notes;
    CueNote note;
    while (std::getline(listing, line))
        if (std::istringstream(line) >> note.channel >> note.seconds)
            notes.push_back(note);
    return notes;
}

bool noteWithin(const std::vector<CueNote>& notes, int channel, double from, double to) {
    return std::any_of(notes.begin(), notes.end(), [&](const CueNote& note) {
        return note.channel == channel && note.seconds > from && note.seconds <= to;
    });
}

// The first flash note of a room: a flash starts from full white only the first time.
double firstFlash(const Room& room, const std::vector<CueNote>& notes) {
    for (const CueNote& note : notes)
        if (note.channel == kFlashChannel && note.seconds > room.start && note.seconds < room.end)
            return note.seconds;
    return -1.0;
}

// A frame from the middle of the room on at which it shows its own picture: no
// flash fading (no flash note in the half second before), and in the second
// set the cue picture up (a note that raises it within 0.6 s before).
double steadyTime(const Room& room, const std::vector<CueNote>& notes) {
    for (std::int64_t frame = frameAt((room.start + room.end) / 2);
         framesSeconds(frame) < room.end - 0.1; ++frame) {
        const double t = framesSeconds(frame);
        const bool flashing = noteWithin(notes, kFlashChannel, t - 0.5, t);
        const bool cuePicture = noteWithin(notes, kCutChannel, t - 0.6, t) ||
                                noteWithin(notes, kFlashChannel, t - 0.6, t);
        if (!flashing && (!room.secondSet || cuePicture))
            return t;
    }
    return -1.0;
}

// The room moments: each room with its own picture, the others' titles absent.
std::vector<Moment> roomMoments(const std::vector<CueNote>& notes) {
    std::vector<Moment> moments;
    for (const Room& room : kRooms) {
        Moment moment{steadyTime(room, notes), room.name, Look::Room, {room.picture}, {}};
        for (const char* title : {"electrocution", "gas", "injection"})
            if (title != room.picture)
                moment.absent.push_back(title);
        moments.push_back(moment);
    }
    return moments;
}

class Captured {
public:
    explicit Captured(const fs::path& folder) : folder(folder) {}
    const Image& at(double seconds) {
        const std::int64_t frame = frameAt(seconds);
        auto found = frames.find(frame);
        if (found == frames.end())
            found = frames.emplace(frame, loadImage(folder / frameFile(frame))).first;
        return found->second;
    }
    const Image& frame(std::int64_t index) { return at(framesSeconds(index)); }

private:
    fs::path folder;
    std::map<std::int64_t, Image> frames;
};

const Image& texture(const std::string& name) {
    static std::map<std::string, Image> cache;
    auto found = cache.find(name);
    if (found == cache.end())
        found = cache.emplace(name, loadImage(kTextures / (name + ".tga"))).first;
    return found->second;
}

void expectIntro(const Image& frame) {
    const Mean centre = meanIn(frame, {300, 260, 500, 300});
    EXPECT_TRUE(neutral(centre, 12)) << "grey: " << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_GT(centre.luma, 120);
    const Mean corner = meanIn(frame, {0, 0, 40, 40});
    EXPECT_LT(corner.luma, 0.5 * centre.luma) << "the film frame darkens the corners";
}

void expectGear(const Image& frame) {
    const Mean background = meanIn(frame, {20, 20, 140, 140});
    EXPECT_TRUE(neutral(background, 8));
    EXPECT_GT(background.luma, 30) << "dark grey, not black";
    EXPECT_LT(background.luma, 130);
    // The gear: light grey over most of the middle, turning.
    int lit = 0, count = 0;
    for (int y = 180; y < 400; ++y)
        for (int x = 300; x < 520; ++x, ++count)
            lit += frame.luma(x, y) > background.luma + 25;
    EXPECT_GT(lit, count / 2) << "the gear fills the middle";
}

void expectRoom(const Image& frame) {
    const Mean inner = meanIn(frame, kInner);
    EXPECT_GT(inner.luma, 40) << "the room is lit";
    EXPECT_LT(inner.luma, 220) << "no flash";
    int black = 0, count = 0;
    for (int y = kInner.y0; y < kInner.y1; y += 2)
        for (int x = kInner.x0; x < kInner.x1; x += 2, ++count)
            black += frame.luma(x, y) < 8;
    EXPECT_LT(black, count / 10) << "the room encloses the camera";
}

void expectGreetings(const Image& frame) {
    const Mean fire = meanIn(frame, {260, 380, 740, 540});
    EXPECT_GT(fire.r, 120) << "fire";
    EXPECT_GT(fire.r, fire.g + 30);
    EXPECT_GT(fire.g, fire.b);
    const Mean heart = meanIn(frame, {110, 210, 140, 240});
    EXPECT_GT(heart.r, 40) << "red heart";
    EXPECT_LT(heart.g, 0.4 * heart.r);
    EXPECT_LT(heart.b, 0.4 * heart.r);
}

void expectLook(Look look, const Image& frame) {
    switch (look) {
    case Look::Intro:
        return expectIntro(frame);
    case Look::Gear:
        return expectGear(frame);
    case Look::Room:
        return expectRoom(frame);
    case Look::Greetings:
        return expectGreetings(frame);
    }
}

std::string joinTimes(const std::vector<double>& times) {
    std::string text;
    for (double t : times) {
        char value[32];
        std::snprintf(value, sizeof value, "%.3f", t);
        text.append(text.empty() ? "" : ",").append(value);
    }
    return text;
}

TEST(CaptureScenes, EveryScene) {
    ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (scripts/display.sh)";
    const std::vector<CueNote> notes = cueNotes();
    std::vector<Moment> moments = kMoments;
    for (const Moment& moment : roomMoments(notes)) {
        ASSERT_GT(moment.seconds, 0) << moment.what << " has no moment without a flash";
        moments.push_back(moment);
    }
    std::vector<double> flashes, times;
    for (const Moment& moment : moments)
        times.push_back(moment.seconds);
    for (const Room& room : kRooms) {
        flashes.push_back(firstFlash(room, notes));
        ASSERT_GT(flashes.back(), 0) << room.name << " has no flash note";
        const std::int64_t after = frameAt(flashes.back());
        times.push_back(framesSeconds(after - 1));
        times.push_back(framesSeconds(after));
    }

    const ScratchFolder out("scenes");
    const CommandResult run = runDemoCapture(
        {"--out", out.path().string(), "--fps", std::to_string(kFps), "--at", joinTimes(times)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Captured captured(out.path());

    for (const Moment& moment : moments) {
        SCOPED_TRACE(std::string(moment.what) + " at " + std::to_string(moment.seconds) + " s");
        const Image& frame = captured.at(moment.seconds);
        ASSERT_EQ(frame.width, kWidth);
        ASSERT_EQ(frame.height, kHeight);
        expectLook(moment.look, frame);
        std::vector<std::string> names = moment.shown;
        names.insert(names.end(), moment.absent.begin(), moment.absent.end());
        std::vector<const Image*> candidates;
        for (const std::string& name : names)
            candidates.push_back(&texture(name));
        for (std::size_t i = 0; i < names.size(); ++i) {
            const double contrast = ownShapeContrast(frame, candidates, i);
            if (i < moment.shown.size())
                EXPECT_LT(contrast, kShows) << names[i] << " shows";
            else
                EXPECT_GT(contrast, kAbsent) << names[i] << " is not there";
        }
    }

    for (std::size_t room = 0; room < kRooms.size(); ++room) {
        SCOPED_TRACE(std::string(kRooms[room].name) + ", flash note at " +
                     std::to_string(flashes[room]) + " s");
        const std::int64_t after = frameAt(flashes[room]);
        const Image& before = captured.frame(after - 1);
        const Image& flashed = captured.frame(after);
        ASSERT_FALSE(before.empty());
        ASSERT_FALSE(flashed.empty());
        EXPECT_LT(meanIn(before, kInner).luma, 200) << "no flash before the note";
        EXPECT_GT(meanIn(flashed, {0, 0, kWidth, kHeight}).luma, kWhite) << "white flash";
    }
}

} // namespace
