/*
 * Draws three rooms, each in two versions that differ in shot order and in the picture multiplied
 * over the room. Constant tables describe the camera shots, and the director is given a room's
 * shots with the order to play them in. Each update advances the shot and the fades and then reads
 * the note flags, which can cut to another shot or start a flash. Rendering draws the room through
 * the camera, multiplies the picture over it and puts the flash on top. Textures exist between
 * start and stop, so rendering belongs between the two.
 */
#include "scenes/ExecutionScene.h"

#include <GL/gl.h>

#include <array>
#include <utility>

namespace {

constexpr ShotParam kAngle = ShotParam::Angle;
constexpr ShotParam kPos = ShotParam::Pos;
constexpr ShotParam kPos2 = ShotParam::Pos2;

constexpr ShotMotion move(ShotParam param, float rate) {
    return {param, rate};
}
// The flag tells an upper limit from a lower one, so it has to suit the sign of the rate: a
// parameter moving at -200 gets under(-30), one moving at 200 gets over(30).
constexpr ShotLimit over(ShotParam param, float limit) {
    return {param, true, limit};
}
constexpr ShotLimit under(ShotParam param, float limit) {
    return {param, false, limit};
}
// A term that follows no parameter and stays at its constant.
constexpr ShotTerm at(float constant) {
    return {constant, ShotParam::None, 1.0f};
}
// param + constant
constexpr ShotTerm plus(ShotParam param, float constant) {
    return {constant, param, 1.0f};
}
// constant - param
constexpr ShotTerm minus(float constant, ShotParam param) {
    // The factor -1 reverses the direction of travel: minus(-55, kPos) goes from -55 at kPos 0 to
    // -105 at kPos 50, while plus(kPos, -115) goes from -115 to -65.
    return {constant, param, -1.0f};
}

// Shots A to G of the electric chair.
constexpr std::array<Shot, 7> kChairShots{{
    {.motion = {move(kPos, -420), move(kPos2, -200)},
     .ends = {under(kPos2, -30)},
     .translate = {at(1), plus(kPos2, -20), at(-48)},
     .aboutX = 85,
     .aboutZ = plus(kPos, 238)},
    {.motion = {move(kAngle, 1380)},
     .translate = {at(1), at(-20), at(-78)},
     .aboutX = 85,
     .aboutZ = plus(kAngle, 0)},
    {.motion = {move(kPos, 880)},
     .ends = {over(kPos, 50)},
     .translate = {at(1), at(-20), plus(kPos, -115)},
     .aboutX = 85,
     .aboutZ = at(45)},
    {.motion = {move(kPos, 420), move(kPos2, 200)},
     .ends = {over(kPos2, 30)},
     .translate = {at(1), plus(kPos2, -40), at(-48)},
     .aboutX = 85,
     .aboutZ = plus(kPos, 100)},
    {.motion = {move(kAngle, -1380)},
     .translate = {at(1), at(-20), at(-78)},
     .aboutX = 85,
     .aboutZ = plus(kAngle, 0)},
    {.motion = {move(kPos, 880)},
     .ends = {over(kPos, 50)},
     .translate = {at(1), at(-20), minus(-55, kPos)},
     .aboutX = 85,
     .aboutZ = at(225)},
    {.motion = {move(kPos, 680)},
     .ends = {over(kPos, 100)},
     .translate = {plus(kPos, -40), at(-20), at(-78)},
     .aboutX = 85,
     .aboutZ = at(180)},
}};

// Shots A to E of the gas chamber.
constexpr std::array<Shot, 5> kChamberShots{{
    {.motion = {move(kPos, -180)},
     .ends = {under(kPos, -40)},
     .translate = {minus(0, kPos), at(-20), at(-48)},
     .aboutX = 95,
     .aboutZ = at(233)},
    {.motion = {move(kPos, 380), move(kPos2, 260)},
     .ends = {over(kPos, 50), over(kPos2, 30)},
     .translate = {at(40), minus(-1, kPos2), at(-28)},
     .aboutX = 95,
     .aboutZ = plus(kPos, 180)},
    {.motion = {move(kPos, 220)},
     .ends = {over(kPos, 35)},
     .translate = {at(-1), plus(kPos, -25), at(-40)},
     .aboutX = 95,
     .aboutZ = at(223)},
    {.motion = {move(kPos, 220)},
     .ends = {over(kPos, 85)},
     .translate = {plus(kPos, -25), at(-10), at(-40)},
     .aboutX = 105,
     .aboutZ = at(265)},
    {.motion = {move(kPos, 210)},
     .ends = {over(kPos, 25)},
     .translate = {minus(40, kPos), minus(-1, kPos), at(-28)},
     .aboutX = 95,
     .aboutZ = at(180)},
}};

// Shots A to G of the lethal injection.
constexpr std::array<Shot, 7> kInjectionShots{{
    {.motion = {move(kPos, 1220)},
     .translate = {at(1), at(-25), at(-58)},
     .aboutX = 95,
     .aboutZ = plus(kPos, 0)},
    {.motion = {move(kPos, 220)},
     .ends = {over(kPos, 60)},
     .translate = {at(-6.8f), plus(kPos, -15), at(-60)},
     .aboutX = 180,
     .turnsAboutZ = false},
    {.motion = {move(kPos, -1220)},
     .translate = {at(1), at(-25), at(-58)},
     .aboutX = 95,
     .aboutZ = plus(kPos, -180)},
    {.motion = {move(kPos, 820), move(kPos2, 1100)},
     .ends = {over(kPos, 60), over(kPos2, 160)},
     .translate = {at(12), at(-25), plus(kPos, -60)},
     .aboutX = 115,
     .aboutZ = minus(225, kPos2)},
    {.motion = {move(kPos, 520)},
     .ends = {over(kPos, 75)},
     .translate = {minus(45, kPos), at(-20), at(-60)},
     .aboutX = 115,
     .aboutZ = at(270)},
    {.motion = {move(kPos, 680)},
     .ends = {over(kPos, 90)},
     .translate = {at(1), at(-15), plus(kPos, -68)},
     .aboutX = 85,
     .aboutZ = at(225)},
    {.motion = {move(kPos, 130)},
     .ends = {over(kPos, 50)},
     .translate = {minus(35, kPos), at(-35), at(-10)},
     .aboutX = 115,
     .aboutZ = at(270)},
}};

// Mesh numbers index the demo's mesh table, images its texture list.
constexpr ExecutionRoom kElectricChair{kChairShots, 1, 5, 1, 5, textureslot::kElectrocution, false};
// The numbers are the first and last mesh prepared, then the first and last drawn, all inclusive;
// here both ranges are 6 to 12.
constexpr ExecutionRoom kGasChamber{kChamberShots, 6, 12, 6, 12, textureslot::kGas, false};
// Mesh 13 is prepared but never drawn: it holds no geometry.
constexpr ExecutionRoom kLethalInjection{kInjectionShots,         13,  19, 14, 19,
                                         textureslot::kInjection, true};

// The letters are indices into a room's shot table, starting at A = 0. The enum is unscoped so
// that they convert to the bytes of the order arrays without a cast.
enum ShotName : std::uint8_t { A, B, C, D, E, F, G };
constexpr std::array<std::uint8_t, 7> kSevenShots{A, B, C, D, E, F, G};
constexpr std::array<std::uint8_t, 5> kFiveShots{A, B, C, D, E};
constexpr std::array<std::uint8_t, 7> kChair2Order{F, B, C, D, G, A, E};
// An order may name only shots its room has: the chamber has five, so F or G would index past its
// table. The second-version orders use each shot of their room once.
constexpr std::array<std::uint8_t, 5> kChamber2Order{D, B, E, A, C};
constexpr std::array<std::uint8_t, 7> kInjection2Order{F, D, C, B, E, A, G};

constexpr ExecutionSceneConfig kChair{TimelineEntry::Chair, &kElectricChair, kSevenShots, false};
constexpr ExecutionSceneConfig kChamber{TimelineEntry::Chamber, &kGasChamber, kFiveShots, false};
constexpr ExecutionSceneConfig kInjection{TimelineEntry::Injection, &kLethalInjection, kSevenShots,
                                          false};
// The second versions reuse the room tables and change only the order and the last flag, which
// turns on the cue picture. An edit to a room's shots therefore shows in both of its scenes.
constexpr ExecutionSceneConfig kChair2{TimelineEntry::Chair2, &kElectricChair, kChair2Order, true};
constexpr ExecutionSceneConfig kChamber2{TimelineEntry::Chamber2, &kGasChamber, kChamber2Order,
                                         true};
constexpr ExecutionSceneConfig kInjection2{TimelineEntry::Injection2, &kLethalInjection,
                                           kInjection2Order, true};

} // namespace

ExecutionScene::ExecutionScene(const ExecutionSceneConfig& config, NoteFlagSource cues)
    : DemoScene(config.entry), config(config), cues(std::move(cues)),
      director(config.room->shots, config.order) {}

void ExecutionScene::start() {
    director.restart();
    set3DStartState();
    createTextures();
    uploadMeshTextures(config.room->firstPrepared, config.room->lastPrepared);
    // The second version opens with the cue picture already showing, at the full level, before any
    // cue has come.
    if (config.secondSet) {
        cuePictureLevel = 1.0f;
        cuePictureOn = true;
    }
    flashFade = {};
    // The flash takes the GL name of the white texture, so this has to follow createTextures.
    flash.setImage(kScreenWidth, kScreenHeight, glNameOf(textureslot::kWhite));
    flash.setAlpha(1.0f);
}

void ExecutionScene::stop() {
    // Must cover the same mesh range that start uploaded.
    deleteMeshTextures(config.room->firstPrepared, config.room->lastPrepared);
    deleteTextures();
}

void ExecutionScene::update() {
    const float step = frameStep();
    // Shot and fades advance before the cues are read, so a shot or flash begun by a cue in this
    // update is first stepped in the next one.
    director.update(step);
    flashFade.update(flash, step);
    if (config.secondSet) {
        fadeCuePicture(step);
    }
    followCues();
}

void ExecutionScene::fadeCuePicture(float step) {
    if (!cuePictureOn) {
        return;
    }
    // The level serves as a timer: multiplyImage looks only at the on flag, so the picture
    // disappears at once instead of dimming. From 1.0 it lasts about ten updates at a step of 1,
    // or twenty at 0.5.
    cuePictureLevel = cuePictureLevel - step * 0.1f;
    if (cuePictureLevel <= 0.0f) {
        cuePictureOn = false;
        // Refilled here for the next cue, because followCues sets only the on flag. A cue that
        // comes while the level is at 0.4 leaves it there, and the picture still goes after about
        // four more steps of 1.
        cuePictureLevel = 1.0f;
    }
}

void ExecutionScene::followCues() {
    // Without a cue source the scene still runs, but no note cuts a shot or starts a flash.
    if (!cues) {
        return;
    }
    // Read once per update, so that the cut and flash tests see the same set of flags.
    const NoteFlags notes = cues();
    const bool cutCue = notes[kCutChannel] != 0;
    const bool flashCue = notes[kFlashChannel] != 0;
    if (cutCue) {
        director.nextShot();
    }
    if (flashCue) {
        flashFade.active = true;
    }
    if (config.secondSet && (cutCue || flashCue)) {
        cuePictureOn = true;
    }
}

std::uint32_t ExecutionScene::multiplyImage() const {
    // The first version keeps its room's own picture throughout; the second swaps between two
    // pictures shared by all rooms.
    if (!config.secondSet) {
        return config.room->multiplyImage;
    }
    return cuePictureOn ? textureslot::kCuePicture : textureslot::kPlainPicture;
}

void ExecutionScene::render() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    director.applyCamera();
    glPushMatrix();
    drawMeshes(config.room->firstDrawn, config.room->lastDrawn);
    glPopMatrix();
    // Drops the camera's transform, so that the picture is not moved along with the room.
    glLoadIdentity();
    multiplyPass({texture(multiplyImage())});
    if (config.room->identityBeforeFlash) {
        glLoadIdentity();
    }
    // Drawn after the multiply pass, so that the picture does not darken the flash.
    if (flashFade.active) {
        flash.draw();
    }
}

// Each scene class only selects its config. The configs are namespace-scope constants, so they
// outlive the scenes created while the program runs.
ChairScene::ChairScene(NoteFlagSource cues) : ExecutionScene(kChair, std::move(cues)) {}
ChamberScene::ChamberScene(NoteFlagSource cues) : ExecutionScene(kChamber, std::move(cues)) {}
InjectionScene::InjectionScene(NoteFlagSource cues) : ExecutionScene(kInjection, std::move(cues)) {}
ChairScene2::ChairScene2(NoteFlagSource cues) : ExecutionScene(kChair2, std::move(cues)) {}
ChamberScene2::ChamberScene2(NoteFlagSource cues) : ExecutionScene(kChamber2, std::move(cues)) {}
InjectionScene2::InjectionScene2(NoteFlagSource cues)
    : ExecutionScene(kInjection2, std::move(cues)) {}
