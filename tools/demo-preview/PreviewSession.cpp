/*
 * Loads the demo from private copies of its data, draws any frame of it and presents that in the
 * window under the timeline, messages and help. There are two snapshot folders: open loads from
 * one, and each reload tries the other and returns to the good one if that fails. A frame passes
 * through drawPicture into the back buffer, into a texture when it will be needed again, and then
 * through present, which adds the overlays and swaps. Frame and time lookups go through the replay
 * in loaded, so open must have succeeded before they are used.
 */
#include "tools/demo-preview/PreviewSession.h"
#include "tools/demo-preview/PreviewLoaded.h"

#include "app/Demo.h"
#include "app/DemoReplay.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "app/StartUp.h"
#include "content/DemoTimeline.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "system/FolderWatch.h"
#include "system/MessageBox.h"
#include "tools/demo-preview/PixelFont.h"
#include "window/WindowMessage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Also drawn by present as the help panel, which splits it at each newline. The panel is 224
// pixels high with its text starting 8 down and 16 a line, so a fourteenth line would be the last
// to fit.
const char* const kPreviewKeys = "  Space          play / pause\n"
                                 "  Left, Right    one second back / forward\n"
                                 "  Shift+Left/Right  one frame back / forward (and pause)\n"
                                 "  Page Up/Down   previous / next scene start\n"
                                 "  Home, End      the demo's start / last frame\n"
                                 "  1-9, 0         scene 1-9, scene 10\n"
                                 "  [ and ]        loop start / end at the playhead\n"
                                 "  L              loop on / off\n"
                                 "  R              reload the data and the song\n"
                                 "  T              timeline on / off\n"
                                 "  F1 or ?        these keys on the screen\n"
                                 "  Escape         quit\n"
                                 "  Click or drag on the timeline: seek there / scrub\n";

namespace {

// OpenGL 1.2's B, G, R, A order in one 32-bit word, as demo-capture reads it.
constexpr GLenum kBgra = 0x80E1;
constexpr GLenum kReversedBytes = 0x8367;
// The rendering reaches a little past the demo's end.
constexpr std::int64_t kSoundSpareSeconds = 2;

// The cue channels' lanes, top down: cut, flash, fade.
constexpr int kCueLanes[] = {kCutChannel, kFlashChannel, kFadeChannel};

// Gives the message for the first thing missing, or nullopt when the folder and both files are
// there.
std::optional<std::string> missingData(const fs::path& dataDir) {
    if (!fs::is_directory(dataDir))
        return "no data folder " + dataDir.string();
    for (const char* name : {"data.rar", kSongFileName})
        if (!fs::is_regular_file(dataDir / name))
            return "no " + std::string(name) + " in " + dataDir.string();
    return std::nullopt;
}

// A file that cannot be opened counts as different, which makes the caller mix the song afresh.
// Both ends are given for each file, so one that is merely the beginning of the other is different
// too.
bool sameFile(const fs::path& one, const fs::path& other) {
    std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
    return a && b &&
           std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

// Minutes, seconds and milliseconds, with minutes not wrapped into hours: 83456 becomes 1:23.456.
std::string clockText(std::uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

} // namespace

PreviewSession::PreviewSession(PreviewSettings chosen) : settings(std::move(chosen)) {}

// The load goes first, since its teardown stops the playback and frees the song while the output
// is still open. The observer holds this session's address, so it must not outlast it.
PreviewSession::~PreviewSession() {
    loaded.reset();
    watch.reset();
    setMessageBoxObserver({});
    musickit::closeOutput();
    std::error_code ignored;
    // The working directory is a snapshot folder after a load, and Windows will not remove a
    // directory in use as one.
    fs::current_path(fs::temp_directory_path(), ignored);
    // Empty when open failed before choosing a folder; there is then nothing to remove.
    if (!snapshots.empty())
        fs::remove_all(snapshots, ignored);
}

// Loads everything and shows the first frame, in an order that matters: copies, demo, replay, then
// what is counted in frames. On false the error is set and the destructor clears up what was made.
bool PreviewSession::open(std::string& error) {
    if (auto missing = missingData(settings.dataDir)) {
        error = *missing;
        return false;
    }
    // The demo reads copies: a build that writes the files meanwhile never
    // hands it half a file, and the copies of the last good load stay.
    snapshots =
        fs::temp_directory_path() / ("demo-preview-" + std::to_string(std::random_device()()));
    std::error_code code;
    fs::remove_all(snapshots, code);
    fs::create_directories(snapshots / "a", code);
    fs::create_directories(snapshots / "b", code);
    if (code) {
        error = "cannot make " + snapshots.string() + ": " + code.message();
        return false;
    }
    useMusicFiles();
    auto next = std::make_unique<Loaded>();
    next->display.title = "demo-preview";
    next->display.width = settings.width;
    next->display.height = settings.height;
    next->display.bitsPerPixel = 32;
    next->display.hidden = settings.hidden;
    // A silent session does not touch the device. A device that fails to open is no error, only a
    // line on the strip.
    next->soundOutput = !settings.silent && musickit::initOutput(kMusicRate, 0);
    next->demo = std::make_unique<Demo>();
    // The demo is given the address of display. Moving the unique_ptr below hands over ownership
    // without moving the object, so the address stays good.
    next->demo->setSettings(&next->display);
    loaded = std::move(next);
    // Set before the demo loads, so that what it would say in a message box is collected in strip,
    // shown over the picture, and counted by reloadFrom.
    setMessageBoxObserver(
        [this](std::string_view text, std::string_view) { strip.emplace_back(text); });
    if (!takeSnapshot(snapshots / "a", error))
        return false;
    good = snapshots / "a";
    // The demo finds its files through the working directory. A failed load arrives here as a
    // thrown string, which becomes the error text.
    try {
        fs::current_path(good);
        prepareDemo(*loaded->demo);
    } catch (const char* text) {
        error = text;
        return false;
    }
    if (!loaded->soundOutput && !settings.silent)
        strip.insert(strip.begin(), "no sound output: the preview plays silent");
    startReplay();
    watch = std::make_unique<FolderWatch>(settings.dataDir);
    // Loop times become frames only now, because the conversion asks the replay's clock.
    if (settings.loopMs) {
        loopStart = frameOfMs(settings.loopMs->first);
        loopEnd = frameOfMs(settings.loopMs->second);
        loopActive = true;
    }
    // Needed before the first show: drawPicture compares the window with the picture, and present
    // scales to it.
    windowWidth = settings.width;
    windowHeight = settings.height;
    rateStarted = SteadyClock::now();
    show(std::clamp<std::int64_t>(frameOfMs(settings.atMs), 0, frameCount() - 1));
    if (!settings.paused)
        togglePause();
    return true;
}

// Copies both files and stops at the first failure, which can leave the folder with one new file
// and one old. reload therefore copies into the folder that is not in use.
bool PreviewSession::takeSnapshot(const fs::path& folder, std::string& error) {
    std::error_code code;
    for (const char* name : {"data.rar", kSongFileName}) {
        fs::copy_file(settings.dataDir / name, folder / name, fs::copy_options::overwrite_existing,
                      code);
        if (code) {
            error = "cannot read " + (settings.dataDir / name).string() + ": " + code.message();
            return false;
        }
    }
    return true;
}

// Builds the replay and the timeline over the demo as it is now loaded. Without --fps the clock
// runs at 1000, one frame per millisecond. With no song the rendering stays null and the replay is
// made without one.
void PreviewSession::startReplay() {
    Loaded& l = *loaded;
    const FrameClock clock{settings.fps.value_or(kRealClockRate)};
    if (songHandle && !l.rendering) {
        // The rendering's length is asked for in samples: a demo of 180 s gets 182 times
        // kMusicRate.
        const auto seconds =
            static_cast<std::int64_t>(l.demo->timelineLength()) + kSoundSpareSeconds;
        l.rendering =
            std::make_unique<SongRendering>(*songHandle, kMusicRate, seconds * kMusicRate);
    }
    l.replay = std::make_unique<DemoReplay>(*l.demo, clock, l.rendering.get());
    buildTimeline();
}

// Loads the demo again from a folder, true only if the folder could be entered and the load added
// no line to strip. Playback and replay are dropped first, as both use the rendering that may go
// next. Going back to the good folder renders the song anew regardless, because the failed attempt
// may have left another song's rendering or none.
bool PreviewSession::reloadFrom(const fs::path& folder) {
    Loaded& l = *loaded;
    l.playback.stop();
    l.replay.reset();
    // The song is mixed again only when it changed (or fails to load).
    if (folder == good || !sameFile(folder / kSongFileName, good / kSongFileName))
        l.rendering.reset();
    const std::size_t before = strip.size();
    std::error_code code;
    fs::current_path(folder, code);
    reloadDemo(*l.demo);
    // Without a song handle, a rendering kept from the load before would play on with no song
    // behind it.
    if (!songHandle)
        l.rendering.reset();
    startReplay();
    return !code && strip.size() == before;
}

// Swaps to new data and comes back to the same frame, playing again if it was. good moves to the
// new folder only after a load without complaint, so a failed one has working copies to return to.
void PreviewSession::reload() {
    const std::int64_t frame = shown;
    const bool wasPlaying = playing;
    if (playing)
        togglePause();
    strip.clear();
    ++reloads;
    const fs::path candidate = good == snapshots / "a" ? snapshots / "b" : snapshots / "a";
    std::string error;
    if (!takeSnapshot(candidate, error)) {
        strip.push_back(error);
        strip.push_back("the preview goes on with the data it had");
    } else if (reloadFrom(candidate)) {
        good = candidate;
    } else {
        strip.push_back("the preview goes on with the data it had");
        // Loading the good data again may add lines of its own; the user is to see those of the
        // failed attempt.
        const std::vector<std::string> told = strip;
        reloadFrom(good);
        strip = told;
    }
    for (const std::string& line : strip)
        std::fprintf(stderr, "demo-preview: %s\n", line.c_str());
    // The new demo may be shorter than the place where the old one stood.
    show(std::min(frame, frameCount() - 1));
    if (wasPlaying)
        togglePause();
}

// Each change seen restarts the wait: with changes noticed at 0, 30 and 60 ms, the reload comes at
// 110 ms or later. A build that writes in several bursts so causes one reload and not several.
void PreviewSession::watchData() {
    if (!watch)
        return;
    const auto now = SteadyClock::now();
    for (const std::string& name : watch->changed())
        if (name == "data.rar" || name == kSongFileName)
            changeSeen = now;
    // Once the writing has settled for a moment.
    if (changeSeen && now - *changeSeen >= std::chrono::milliseconds(50)) {
        changeSeen.reset();
        reload();
    }
}

void PreviewSession::buildTimeline() {
    view = {};
    view.length = static_cast<double>(loaded->demo->timelineLength());
    // Scenes lie end to end, each starting where the last one stopped: lengths of 10 and 15 s give
    // 0 to 10 and 10 to 25.
    double start = 0;
    for (std::uint32_t index = 0; index < loaded->demo->sceneCount(); ++index) {
        const double end =
            start + kDemoTimeline[std::min<std::size_t>(index, kDemoTimeline.size() - 1)].length;
        view.scenes.push_back(
            {std::to_string(index + 1) + " " + kDemoTimeline[index].name, start, end});
        start = end;
    }
    if (!loaded->rendering)
        return;
    // A row is heard for several blocks; its note counts once, at its first block.
    std::uint32_t previous = 0;
    for (const SongRendering::Block& block : loaded->rendering->mixedBlocks()) {
        const double seconds = static_cast<double>(block.first) / loaded->rendering->rate();
        if (seconds > view.length)
            break;
        // The lane number is the index into kCueLanes, so this bound must follow that table's
        // length. A tick needs the channel's bit set now and clear in the block before: 0, 1, 1,
        // 0, 1 gives two.
        for (int lane = 0; lane < 3; ++lane) {
            const std::uint32_t bit = 1u << kCueLanes[lane];
            if ((block.mask & bit) && !(previous & bit))
                view.ticks.push_back({lane, seconds});
        }
        previous = block.mask;
    }
}

std::int64_t PreviewSession::frameOfMs(std::int64_t ms) const {
    return loaded->replay->clock().frameAt(ms);
}

std::int64_t PreviewSession::frameCount() const {
    return loaded->replay->frameCount();
}

std::uint32_t PreviewSession::shownMs() const {
    return loaded->replay->tickAt(shown);
}

// The loop as start and end, or nullopt unless both are set in rising order. It does not say
// whether looping is on; that is loopActive.
std::optional<std::pair<std::int64_t, std::int64_t>> PreviewSession::loopFrames() const {
    if (!loopStart || !loopEnd || *loopEnd <= *loopStart)
        return std::nullopt;
    return std::make_pair(*loopStart, *loopEnd);
}

std::int64_t PreviewSession::sceneStartFrame(std::size_t index) const {
    return loaded->replay->sceneStart(index);
}

std::size_t PreviewSession::sceneOfFrame(std::int64_t frame) const {
    return loaded->replay->sceneAt(frame);
}

// Draws one frame into the back buffer without showing it; present must follow. frame is expected
// in range, as show makes it.
void PreviewSession::drawPicture(std::int64_t frame) {
    Loaded& l = *loaded;
    // The demo draws as into a window of the picture's size, from the bottom left.
    l.display.width = settings.width;
    l.display.height = settings.height;
    l.demo->resize();
    // At a fixed rate each frame is reached by a seek, so it comes out alike whether played to or
    // jumped to. On the real clock only a step backwards seeks, replaying every 16th millisecond;
    // going forward draws the late frame directly.
    if (settings.fps) {
        l.replay->seek(frame);
        l.replay->drawNext();
    } else if (frame < l.replay->next()) {
        l.replay->seek(frame, kRealClockStride);
        l.replay->drawNext();
    } else {
        l.replay->drawLate(frame);
    }
    shown = frame;
    // Read before present adds the overlays and swaps, so the pixels hold the bare picture. At 4
    // bytes a pixel each row is a multiple of 4 long, and the alignment of 4 adds no padding.
    if (settings.readBack) {
        pixels.resize(static_cast<std::size_t>(settings.width) *
                      static_cast<std::size_t>(settings.height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, settings.width, settings.height, kBgra, kReversedBytes, pixels.data());
    }
    // Kept only where it is shown again: paused, or scaled into another size.
    pictureKept = !playing || windowWidth != settings.width || windowHeight != settings.height;
    if (pictureKept)
        keepPicture();
    // Tells present that the back buffer holds this picture, so it need not be drawn from the
    // texture.
    freshPicture = true;
    ++rateFrames;
}

void PreviewSession::keepPicture() {
    // Into a texture, without a trip through memory: a paused preview and a
    // window of another size show it from there.
    GLint bound = 0;
    // The demo's own texture binding is noted and put back at the end, since its next frame may
    // count on it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint& pictureTexture = loaded->pictureTexture;
    int& textureSide = loaded->textureSide;
    // GL does not hand out the name 0, so it marks a texture not yet made. It is made once per
    // load, which works because the picture's size does not change: 800 x 600 takes a side of
    // 1024.
    if (pictureTexture == 0) {
        glGenTextures(1, &pictureTexture);
        glBindTexture(GL_TEXTURE_2D, pictureTexture);
        textureSide = 1;
        while (textureSide < std::max(settings.width, settings.height))
            textureSide *= 2;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, textureSide, textureSide, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter wants mipmaps, and without them the texture would count as
        // incomplete and not be drawn.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glBindTexture(GL_TEXTURE_2D, pictureTexture);
    }
    glReadBuffer(GL_BACK);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, settings.width, settings.height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

Box PreviewSession::pictureBox() const {
    // Letterboxed at 4:3.
    const float width = static_cast<float>(windowWidth);
    const float height = static_cast<float>(windowHeight);
    // The narrower limit wins: a window of 1600 x 900 gives a box of 1200 x 900 with 200 free on
    // each side, and one of 600 x 800 gives 600 x 450 with 175 above and below.
    const float boxWidth = std::min(width, height * 4.0f / 3.0f);
    const float boxHeight = boxWidth * 3.0f / 4.0f;
    return {(width - boxWidth) / 2, (height - boxHeight) / 2, boxWidth, boxHeight};
}

// The line of text on the timeline: time, frame, scene and time into it, frame rate and state. At
// 65250 ms in a scene that began at 60000 it reads 1:05.250 and +0:05.250. A time before the
// scene's start is held at 0, as it would wrap to a huge number when made unsigned.
std::string PreviewSession::readout() const {
    const std::uint32_t ms = shownMs();
    const std::size_t scene = sceneOfFrame(shown);
    const auto sceneMs = static_cast<std::int64_t>(ms) -
                         static_cast<std::int64_t>(loaded->replay->tickAt(sceneStartFrame(scene)));
    char text[160];
    std::snprintf(text, sizeof text, "%s  frame %lld  %s +%s  %.0f fps%s%s", clockText(ms).c_str(),
                  static_cast<long long>(shown), view.scenes[scene].name.c_str(),
                  clockText(static_cast<std::uint32_t>(std::max<std::int64_t>(sceneMs, 0))).c_str(),
                  rate, playing ? "" : "  paused", loopActive ? "  loop" : "");
    return text;
}

void PreviewSession::drawKeptPicture(const Box& box) const {
    // The picture, scaled into its box; the texture holds it bottom row first.
    const auto side = static_cast<float>(loaded->textureSide);
    // Only the part that holds the picture is drawn: 800 x 600 in a side of 1024 ends at 0.78125
    // and 0.5859375.
    const float right = static_cast<float>(settings.width) / side;
    const float top = static_cast<float>(settings.height) / side;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, loaded->pictureTexture);
    // White leaves the texture's colours unchanged where they are multiplied by the current
    // colour.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // The screen's y runs downwards here and the texture's upwards, so the top corners take the
    // upper texture edge.
    glTexCoord2f(0.0f, top);
    glVertex2f(box.left, box.top);
    glTexCoord2f(right, top);
    glVertex2f(box.left + box.width, box.top);
    glTexCoord2f(right, 0.0f);
    glVertex2f(box.left + box.width, box.top + box.height);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(box.left, box.top + box.height);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// Shows the picture with its overlays and swaps. It can be called again without a new drawPicture,
// but then needs the picture kept in the texture.
void PreviewSession::present() {
    const Box box = pictureBox();
    // Whatever the demo's drawing leaves, its next frame finds again: the
    // attribute stack, and the colour its material tracks kept out of reach.
    GLfloat demoColour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, demoColour);
    // Covers the matrix mode and the viewport but not the matrices themselves, which is why
    // projection and modelview are pushed separately.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_COLOR_MATERIAL);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one window pixel with the origin at the top left, the coordinates that the mouse
    // and pictureBox use as well.
    glOrtho(0, windowWidth, windowHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Right after the demo drew, its picture fills a window of its size already.
    const bool drawn =
        freshPicture && windowWidth == settings.width && windowHeight == settings.height;
    if (!drawn) {
        glClearColor(0.05f, 0.05f, 0.05f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        drawKeptPicture(box);
    }

    if (timelineShown) {
        TimelineView::Moment moment;
        moment.seconds = shownMs() / 1000.0;
        // The range is drawn even while looping is off; loopOn tells the timeline which it is.
        if (const auto range = loopFrames())
            moment.loop = std::make_pair(loaded->replay->tickAt(range->first) / 1000.0,
                                         loaded->replay->tickAt(range->second) / 1000.0);
        moment.loopOn = loopActive;
        moment.readout = readout();
        view.draw(TimelineView::place(box), moment);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!strip.empty()) {
        glColor4f(0.5f, 0.05f, 0.05f, 0.85f);
        // Twelve pixels a line and 6 for the margins, so two messages make a bar 30 high.
        const float height = 12.0f * static_cast<float>(strip.size()) + 6.0f;
        glRectf(box.left, box.top, box.left + box.width, box.top + height);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (std::size_t line = 0; line < strip.size(); ++line)
            pixelfont::draw(strip[line], box.left + 6.0f,
                            box.top + 4.0f + 12.0f * static_cast<float>(line), 1.0f);
    }
    if (helpShown) {
        glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
        glRectf(box.left + 20, box.top + 40, box.left + box.width - 20, box.top + 40 + 16 * 14);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        const std::string keys = kPreviewKeys;
        float y = box.top + 48;
        for (std::size_t begin = 0; begin < keys.size();) {
            const std::size_t endOfLine = keys.find('\n', begin);
            // For a last line without a newline the count is huge, and substr cuts it to what is
            // left.
            pixelfont::draw(std::string_view(keys).substr(begin, endOfLine - begin), box.left + 28,
                            y, 1.0f);
            y += 16;
            begin = endOfLine == std::string::npos ? keys.size() : endOfLine + 1;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Given back while GL_COLOR_MATERIAL is still off: when the pop turns it on again, the
    // material takes up the demo's colour and not the overlay's.
    glColor4fv(demoColour);
    glPopAttrib();
    loaded->demo->swapBuffers();
    // After a swap the back buffer's content is undefined, so the next present may not take it for
    // the picture.
    freshPicture = false;
    stale = false;
}
