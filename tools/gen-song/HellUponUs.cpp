// The score of "hell upon us", D minor, 120 BPM, four rows to the beat.
//
// Form, one section per scene: a dark intro of pad and bells; the beat
// entering under the gear; three rooms of full drive (i-VI-iv-V, the
// descending lament, then VI-VII-i); a heartbeat breakdown for the
// greetings; the rooms again, harder, with the cuts doubling; the hook on
// bells over the credits. The cue channels are instruments of their own:
// the flash is a power-chord stab with a crash, the cut a struck steel
// clank (a crackle of grain in the gear scenes), the fade a tolling bell.
#include "tools/gen-song/HellUponUs.h"

#include "content/DemoTimeline.h"
#include "tools/gen-song/Instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace {

constexpr int kIckChannel = 0, kDrumChannel = 1, kLeadChannel = 2, kBassChannel = 5,
              kPadChannel = 7;
constexpr int kRowsPerBeat = 4, kRowsPerBar = 16;
constexpr int kSongRows = 1024; // 128 s: the whole timeline and a ringing tail
static_assert(kSongRows * kSecondsPerRow > kDemoSeconds);
constexpr int kRowsPerPattern = 64;
// Headroom: every volume of the score is scaled by this so the mix of eight
// channels stays below full scale.
constexpr double kMixLevel = 0.72;
// The kit's clock runs a little ahead of the demo's (a tick is a whole
// number of frames), so no cue sits on the first rows of a scene, where the
// previous scene would still see it.
constexpr int kCueGuardRows = 2;

int rowAt(double seconds) {
    return static_cast<int>(std::lround(seconds / kSecondsPerRow));
}
int sceneStartRow(TimelineEntry scene) {
    return rowAt(timelineScene(scene).start);
}

int semitoneOf(char letter) {
    static constexpr std::string_view kLetters = "C D EF G A B";
    const auto at = kLetters.find(letter);
    if (at == std::string_view::npos || letter == ' ')
        throw std::invalid_argument(std::string("note letter ") + letter);
    return static_cast<int>(at);
}

// Tracker note names: "D-2", "C#3".
std::uint8_t pitch(std::string_view name) {
    if (name.size() != 3 || (name[1] != '-' && name[1] != '#') || name[2] < '0' || name[2] > '7')
        throw std::invalid_argument("note name " + std::string(name));
    return xmNote(name[2] - '0', semitoneOf(name[0]) + (name[1] == '#' ? 1 : 0));
}

struct Chord {
    int root; // semitone, C = 0
    bool minor;
};

// "Dm", "Bb", "A", "C#m".
Chord chord(std::string_view name) {
    Chord c{semitoneOf(name[0]), false};
    std::size_t i = 1;
    if (i < name.size() && (name[i] == 'b' || name[i] == '#'))
        c.root = (c.root + (name[i++] == 'b' ? 11 : 1)) % 12;
    c.minor = i < name.size() && name[i] == 'm';
    return c;
}

std::vector<Chord> progression(std::string_view names) {
    std::vector<Chord> chords;
    std::size_t at = 0;
    while (at < names.size()) {
        const std::size_t end = std::min(names.find(' ', at), names.size());
        if (end > at)
            chords.push_back(chord(names.substr(at, end - at)));
        at = end + 1;
    }
    return chords;
}

// The chord root in the octave where a part of the given register sits
// (roots from G up drop an octave so every part stays in its range).
std::uint8_t rootIn(const Chord& c, int octave, int interval = 0) {
    return xmNote(c.root > 6 ? octave - 1 : octave, 0) +
           static_cast<std::uint8_t>(c.root + interval);
}

class Score {
public:
    Score() : cells(kSongRows * kSongChannels) {}

    void play(int row, int channel, std::uint8_t note, Instrument ins, int volume) {
        XmCell& c = cell(row, channel);
        const int scaled = static_cast<int>(std::lround(volume * kMixLevel));
        c = XmCell{note, static_cast<std::uint8_t>(ins), xmSetVolume(scaled), 0, 0};
    }
    void keyOff(int row, int channel) { cell(row, channel) = XmCell{kXmKeyOff, 0, 0, 0, 0}; }
    // Volume column slide: the volume changes by perTick on every tick of the row but the first.
    void volumeSlide(int row, int channel, int perTick) {
        const int amount = std::min(std::abs(perTick), 15);
        cell(row, channel).volume = static_cast<std::uint8_t>((perTick < 0 ? 0x60 : 0x70) | amount);
    }

    // Cuts the score into patterns of up to 64 rows, restarting at every
    // scene boundary so each section begins a pattern, played in order.
    XmModule module() const;

private:
    XmCell& cell(int row, int channel) {
        if (row < 0 || row >= kSongRows || channel < 0 || channel >= kSongChannels)
            throw std::out_of_range("score cell outside the song");
        return cells[static_cast<std::size_t>(row * kSongChannels + channel)];
    }
    const XmCell& cell(int row, int channel) const {
        return cells[static_cast<std::size_t>(row * kSongChannels + channel)];
    }

    std::vector<XmCell> cells;
};

XmModule Score::module() const {
    XmModule m;
    m.name = "hell upon us";
    m.channels = kSongChannels;
    m.speed = kSongSpeed;
    m.bpm = kSongBpm;
    std::vector<int> cuts;
    for (const TimelineScene& scene : kDemoTimeline)
        cuts.push_back(rowAt(scene.start));
    cuts.push_back(kSongRows);
    for (std::size_t s = 0; s + 1 < cuts.size(); ++s)
        for (int start = cuts[s]; start < cuts[s + 1]; start += kRowsPerPattern) {
            const int rows = std::min(kRowsPerPattern, cuts[s + 1] - start);
            XmPattern p(rows, kSongChannels);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < kSongChannels; ++c)
                    p.at(r, c) = cell(start + r, c);
            m.orders.push_back(static_cast<std::uint8_t>(m.patterns.size()));
            m.patterns.push_back(std::move(p));
        }
    m.instruments = makeInstruments();
    return m;
}

// ---- parts, written one bar (16 rows) at a time ----

// Kick: X loud, x normal, o soft.
void kickBar(Score& s, int row, std::string_view steps, double level = 1.0) {
    for (int i = 0; i < kRowsPerBar && i < static_cast<int>(steps.size()); ++i) {
        const int v = steps[i] == 'X' ? 64 : steps[i] == 'x' ? 54 : steps[i] == 'o' ? 34 : 0;
        if (v)
            s.play(row + i, kIckChannel, pitch("C-4"), kick, static_cast<int>(v * level));
    }
}

// Snare and hats share a channel: S/s snare, g ghost, H/h closed hat, o open hat.
void drumBar(Score& s, int row, std::string_view steps, double level = 1.0) {
    static constexpr struct {
        char step;
        Instrument ins;
        int volume;
    } kHits[] = {{'S', snare, 64},     {'s', snare, 52},     {'g', snare, 18},
                 {'H', hatClosed, 40}, {'h', hatClosed, 26}, {'o', hatOpen, 30}};
    for (int i = 0; i < static_cast<int>(steps.size()); ++i)
        for (const auto& hit : kHits)
            if (steps[i] == hit.step)
                s.play(row + i, kDrumChannel, pitch("C-4"), hit.ins,
                       static_cast<int>(hit.volume * level));
}

// Chord tones, one per row: 1 root, 3 the chord's third, 5 fifth, 7 minor
// seventh, 8 octave; -1 for any other step.
int chordTone(const Chord& c, char step) {
    switch (step) {
    case '1':
        return 0;
    case '3':
        return c.minor ? 3 : 4;
    case '5':
        return 7;
    case '7':
        return 10;
    case '8':
        return 12;
    default:
        return -1;
    }
}

// Bass riff over a chord in chord tones, the root accented; - key off.
void bassBar(Score& s, int row, const Chord& c, std::string_view riff, int volume) {
    for (int i = 0; i < static_cast<int>(riff.size()); ++i) {
        if (riff[i] == '-')
            s.keyOff(row + i, kBassChannel);
        const int interval = chordTone(c, riff[i]);
        if (interval >= 0)
            s.play(row + i, kBassChannel, rootIn(c, 2, interval), bass,
                   riff[i] == '1' ? volume : volume - 6);
    }
}

void padChord(Score& s, int row, const Chord& c, int volume) {
    s.play(row, kPadChannel, rootIn(c, 3), c.minor ? padMinor : padMajor, volume);
}

// Chord tones on the lead, every beat accented.
void arpBar(Score& s, int row, const Chord& c, std::string_view steps, int volume) {
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        const int interval = chordTone(c, steps[i]);
        if (interval >= 0)
            s.play(row + i, kLeadChannel, rootIn(c, 4, interval), pluck,
                   i % 4 == 0 ? volume : volume - 8);
    }
}

// A line of tracker notes, one token per row: "D-5 . . A-4 ^" (^ = key off).
void line(Score& s, int row, int channel, Instrument ins, std::string_view tokens, int volume) {
    std::size_t at = 0;
    int r = row;
    while (at < tokens.size()) {
        const std::size_t end = std::min(tokens.find(' ', at), tokens.size());
        const std::string_view t = tokens.substr(at, end - at);
        at = end + 1;
        if (t.empty())
            continue;
        if (t == "^")
            s.keyOff(r, channel);
        else if (t != ".")
            s.play(r, channel, pitch(t), ins, volume);
        ++r;
    }
}

// ---- the cues ----

void cut(Score& s, int row, const Chord& c, int volume = 48) {
    s.play(row, kCutChannel, rootIn(c, 3), clank, volume);
}

void flash(Score& s, int row, const Chord& c) {
    s.play(row, kFlashChannel, rootIn(c, 3), stab, 60);
    s.play(row, kDrumChannel, pitch("C-4"), crash, 44);
}

void grainOn(Score& s, int row, const char* note = "C-4") {
    s.play(row, kCutChannel, pitch(note), grain, 60);
}

void grainFade(Score& s, int row, const char* note) {
    s.play(row, kFadeChannel, pitch(note), bell, 40);
}

// ---- sections ----

// The hook, over i-VI-iv-V.
constexpr std::string_view kHook[4] = {
    "D-5 . . . . . A-4 . C-5 . . . D-5 . E-5 .",
    "F-5 . . . . . D-5 . . . C-5 . D-5 . . .",
    "G-4 . . . A#4 . D-5 . . . C-5 . A#4 . A-4 .",
    "A-4 . . . C#5 . E-5 . . . . . C#5 . . ^",
};

void intro(Score& s) {
    const auto chords = progression("Dm Dm Bb A");
    for (int b = 0; b < 4; ++b)
        if (b != 1)
            padChord(s, b * kRowsPerBar, chords[b], b == 0 ? 6 : 34);
    // The first chord swells in over two seconds.
    for (int row = 2; row < kRowsPerBar; row += 4)
        s.volumeSlide(row, kPadChannel, 1);
    s.play(0, kBassChannel, rootIn(chords[0], 1), bass, 36);
    s.play(32, kBassChannel, rootIn(chords[2], 1), bass, 34);
    s.play(48, kBassChannel, rootIn(chords[3], 1), bass, 34);
    s.keyOff(64, kBassChannel);
    s.keyOff(64, kPadChannel);
    line(s, 0, kLeadChannel, bell, "D-4", 34);
    line(s, 20, kLeadChannel, bell, "A-3", 24);
    line(s, 32, kLeadChannel, bell, "F-4", 30);
    line(s, 48, kLeadChannel, bell, "E-4 . . . . . . . C#4", 28);
    kickBar(s, 0, "o", 0.7);
    kickBar(s, 32, "o", 0.7);
    s.play(56, kDrumChannel, pitch("C-4"), riser, 40);
}

void gear(Score& s) {
    const int start = sceneStartRow(TimelineEntry::Info);
    const auto chords = progression("Dm Dm Bb Bb Gm Gm A A Dm Bb Gm A");
    for (int b = 0; b < 11; ++b) {
        const int row = start + b * kRowsPerBar;
        const Chord& c = chords[b];
        if (b == 0 || !(c.root == chords[b - 1].root && c.minor == chords[b - 1].minor))
            padChord(s, row, c, 36);
        if (b < 4) {
            kickBar(s, row, "x.........x.....");
            drumBar(s, row, "..h...h...h...h.");
            bassBar(s, row, c, "1.....1...1.....", 44);
        } else {
            kickBar(s, row, b == 7 || b == 10 ? "x.....x...x.x.x." : "x.....x...x.....");
            drumBar(s, row, b == 7 ? "h.h.s.h.h.s.s.ss" : "h.h.s.h.h.h.s.hh");
            bassBar(s, row, c, "1.....1.1...8.1.", 46);
        }
        if (b >= 8)
            line(s, row, kLeadChannel, pluck, kHook[b - 8], 36);
    }
    // One beat of snare roll into the first room.
    const int fill = start + 11 * kRowsPerBar;
    drumBar(s, fill, "sSSS");
    kickBar(s, fill, "x.x.");
    s.play(fill, kPadChannel, rootIn(chords[11], 3), padMajor, 40);
    s.play(fill, kBassChannel, rootIn(chords[11], 2), bass, 48);

    // The grain comes on with a crackle and fades on a bell, four times.
    const struct {
        int row;
        const char* grainNote;
        const char* bellNote;
    } grains[] = {{8, "C-4", "A-4"}, {64, "A#3", "D-5"}, {112, "C-4", "C#5"}, {144, "D-4", "D-5"}};
    for (const auto& g : grains) {
        grainOn(s, start + g.row, g.grainNote);
        grainFade(s, start + g.row + 12, g.bellNote);
    }
}

struct RoomPlan {
    TimelineEntry scene;
    const char* chords; // one chord per bar
    std::string_view bassRiff;
    std::string_view kick;
    std::string_view drums;
    std::string_view lastBarDrums; // the fill at the end of every fourth bar
};

// Full drive: a cut on every downbeat (the first just after it) and on the
// "and" of three in every fourth bar, a flash every second bar and on the
// last bar's third beat.
void roomFirstSet(Score& s, const RoomPlan& plan) {
    const int start = sceneStartRow(plan.scene);
    const auto chords = progression(plan.chords);
    for (int b = 0; b < 8; ++b) {
        const int row = start + b * kRowsPerBar;
        const Chord& c = chords[b];
        padChord(s, row, c, 34);
        const bool phraseEnd = b % 4 == 3;
        kickBar(s, row, phraseEnd ? "x...x...x...x.xx" : plan.kick);
        drumBar(s, row, phraseEnd ? plan.lastBarDrums : plan.drums);
        if (b % 4 == 1) // an open hat lifts the second bar of each phrase
            s.play(row + 14, kDrumChannel, pitch("C-4"), hatOpen, 34);
        bassBar(s, row, c, plan.bassRiff, 50);
        cut(s, b == 0 ? row + kCueGuardRows : row, c);
        if (phraseEnd)
            cut(s, row + 10, c, 40);
        if (b % 2 == 0 && b > 0)
            flash(s, row, c);
    }
    flash(s, start + 7 * kRowsPerBar + 2 * kRowsPerBeat, chords[7]);
}

void chair(Score& s) {
    const RoomPlan plan{TimelineEntry::Chair, "Dm Bb Gm A Dm Bb Gm A", "1.11.18.1.11.85.",
                        "x...x...x...x...",   "h.H.s.H.h.H.s.Hh",      "h.H.s.H.s.s.ssSS"};
    roomFirstSet(s, plan);
    const int start = sceneStartRow(TimelineEntry::Chair);
    for (int b = 4; b < 8; ++b)
        line(s, start + b * kRowsPerBar, kLeadChannel, pluck, kHook[b - 4], 46);
}

void chamber(Score& s) {
    const RoomPlan plan{TimelineEntry::Chamber, "Dm C Bb A Dm C Bb A", "1..1..1.1..1..8.",
                        "x...x...x...x.x.",     "h.H.s.H.h.Hhs.Ho",    "h.H.s.H.sgs.sSSS"};
    roomFirstSet(s, plan);
    const int start = sceneStartRow(TimelineEntry::Chamber);
    const auto chords = progression(plan.chords);
    for (int b = 0; b < 8; ++b)
        arpBar(s, start + b * kRowsPerBar, chords[b],
               b < 4 ? "1.3.5.8.5.3.1.3." : "8.5.3.5.8.5.3.1.", 40);
}

void injection(Score& s) {
    const RoomPlan plan{TimelineEntry::Injection, "Bb C Dm Dm Bb C A A", "1.18.11.1.18.158",
                        "x...x...x...x...",       "hhH.shH.hhH.shHo",    "hhH.shH.s.sgsSSS"};
    roomFirstSet(s, plan);
    const int start = sceneStartRow(TimelineEntry::Injection);
    constexpr std::string_view kLead[8] = {
        "D-5 . . . . . . . F-5 . . . . . D-5 .",     "E-5 . . . . . . . G-5 . . . . . E-5 .",
        "F-5 . . . E-5 . D-5 . . . A-4 . . . . .",   "D-5 . . . . . . . . . . . ^",
        "D-5 . . . . . . . F-5 . . . . . A#5 .",     "G-5 . . . . . . . E-5 . . . . . C-5 .",
        "E-5 . . . C#5 . A-4 . . . C#5 . E-5 . . .", "A-5 . . . . . . . . . . . . . . ^",
    };
    for (int b = 0; b < 8; ++b)
        line(s, start + b * kRowsPerBar, kLeadChannel, pluck, kLead[b], 46);
    // The extra beat: everything stops on one last hit before the breakdown.
    const int hit = start + 8 * kRowsPerBar;
    const Chord a = chord("A");
    drumBar(s, hit, "S...");
    kickBar(s, hit, "X...");
    cut(s, hit, a, 56);
    flash(s, hit, a);
    s.keyOff(hit, kBassChannel);
    s.keyOff(hit, kPadChannel);
}

// Breakdown: a heartbeat, the pad, a bell; a riser into the second set.
void greetings(Score& s) {
    const int start = sceneStartRow(TimelineEntry::Greetings);
    const auto chords = progression("Dm Bb Gm A A");
    for (int b = 0; b < 5; ++b) {
        const int row = start + b * kRowsPerBar;
        if (b < 4)
            padChord(s, row, chords[b], 28);
        for (int beat = 0; beat < kRowsPerBar; beat += 2 * kRowsPerBeat) {
            s.play(row + beat, kIckChannel, pitch("A-3"), kick, 38);
            s.play(row + beat + 2, kIckChannel, pitch("G-3"), kick, 26);
        }
    }
    s.play(start, kBassChannel, rootIn(chords[0], 1), bass, 30);
    s.play(start + 2 * kRowsPerBar, kBassChannel, rootIn(chords[2], 1), bass, 28);
    s.keyOff(start + 4 * kRowsPerBar, kBassChannel);
    line(s, start, kLeadChannel, bell, "D-5 . . . . . . . . . . . A-4", 26);
    line(s, start + 16, kLeadChannel, bell, "F-5 . . . . . . . D-5", 24);
    line(s, start + 32, kLeadChannel, bell, "A#4 . . . . . . . D-5 . . . G-4", 24);
    line(s, start + 48, kLeadChannel, bell, "C#5 . . . . . . . E-5", 24);
    s.play(start + 4 * kRowsPerBar, kDrumChannel, pitch("C-4"), riser, 44);
}

enum class CutRate { HalfBar, Beat, HalfBeat };

struct HardRoomPlan {
    TimelineEntry scene;
    const char* chords;
    std::string_view fill; // snare and hats of the last bar
    CutRate cutRate[4];    // per bar
    std::string_view lead[4];
};

// Second set: faster harmonic rhythm, sixteenth bass, the cuts doubling.
void roomSecondSet(Score& s, const HardRoomPlan& plan) {
    const int start = sceneStartRow(plan.scene);
    const auto chords = progression(plan.chords);
    for (int b = 0; b < 4; ++b) {
        const int row = start + b * kRowsPerBar;
        const Chord& c = chords[b];
        padChord(s, row, c, 36);
        kickBar(s, row, b == 3 ? "x...x..xx.x.xxxx" : "x...x..xx...x.x.");
        drumBar(s, row, b == 3 ? plan.fill : "hHhHsHhohHhHsHho");
        bassBar(s, row, c, "1181181111811587", 52);
        const int step = plan.cutRate[b] == CutRate::HalfBar ? 8
                         : plan.cutRate[b] == CutRate::Beat  ? 4
                                                             : 2;
        for (int r = 0; r < kRowsPerBar; r += step)
            cut(s, b == 0 && r == 0 ? row + kCueGuardRows : row + r, c, r == 0 ? 50 : 34);
        if (!plan.lead[b].empty())
            line(s, row, kLeadChannel, pluck, plan.lead[b], 44);
    }
    flash(s, start + kCueGuardRows, chords[0]);
    flash(s, start + 2 * kRowsPerBar, chords[2]);
    flash(s, start + 3 * kRowsPerBar + 8, chords[3]);
}

void secondSet(Score& s) {
    roomSecondSet(s, {TimelineEntry::Chair2,
                      "Dm Bb Gm A",
                      "hHhHsHhohHsHsSSS",
                      {CutRate::HalfBar, CutRate::HalfBar, CutRate::Beat, CutRate::Beat},
                      {kHook[0], kHook[1], kHook[2], kHook[3]}});
    roomSecondSet(s, {TimelineEntry::Chamber2,
                      "Dm C Bb A",
                      "hHhHsHsgsHsgSSSS",
                      {CutRate::Beat, CutRate::Beat, CutRate::Beat, CutRate::HalfBeat},
                      {"D-5 . A-4 . F-5 . A-4 . D-5 . A-4 . F-5 . E-5 .",
                       "E-5 . G-4 . C-5 . G-4 . E-5 . G-4 . G-5 . F-5 .",
                       "D-5 . F-4 . A#4 . F-4 . D-5 . F-4 . F-5 . E-5 .",
                       "C#5 . E-4 . A-4 . E-4 . C#5 . E-5 . A-5 . ^ ."}});
    roomSecondSet(s, {TimelineEntry::Injection2,
                      "Gm Bb A A",
                      "sHsHsSsSSSSSSSSS",
                      {CutRate::Beat, CutRate::Beat, CutRate::HalfBeat, CutRate::HalfBeat},
                      {"G-5 . . . F-5 . D-5 . . . A#4 . D-5 . . .",
                       "F-5 . . . D-5 . A#4 . . . C-5 . D-5 . . .",
                       "E-5 . . . C#5 . A-4 . . . C#5 . E-5 . A-5 .", "A-5 . . . . . . . ^"}});
}

// Outro over the credits: the drums thin out, the hook returns on bells.
void credits(Score& s) {
    const int start = sceneStartRow(TimelineEntry::Credits);
    const auto chords = progression("Dm Bb Gm A Dm");
    for (int b = 0; b < 5; ++b) {
        const int row = start + b * kRowsPerBar;
        padChord(s, row, chords[b], 36);
        if (b < 2) {
            kickBar(s, row, "x...x...x...x...", b == 0 ? 0.9 : 0.7);
            drumBar(s, row, "h.h.s.h.h.h.s.h.", b == 0 ? 0.9 : 0.6);
            bassBar(s, row, chords[b], "1.....1.1...8.1.", 44);
        } else if (b < 4) {
            drumBar(s, row, "..h...h...h...h.", 0.6);
            bassBar(s, row, chords[b], "1...............", 38);
        }
        if (b < 4)
            line(s, row, kLeadChannel, bell, kHook[b], 34);
    }
    s.play(start, kDrumChannel, pitch("C-4"), crash, 40);
    s.keyOff(start + 4 * kRowsPerBar, kBassChannel);
    line(s, start + 4 * kRowsPerBar, kLeadChannel, bell, "D-5", 36);
    kickBar(s, start + 4 * kRowsPerBar, "o", 0.8);
    // The song rings out after the last scene: a low bell, the pad released.
    const int tail = sceneStartRow(TimelineEntry::Credits) + 5 * kRowsPerBar;
    line(s, tail, kLeadChannel, bell, "D-4", 30);
    s.keyOff(tail + kRowsPerBar, kPadChannel);

    const struct {
        int row;
        const char* bellNote;
    } grains[] = {{8, "F-5"}, {40, "C#5"}, {64, "A-4"}};
    for (const auto& g : grains) {
        grainOn(s, start + g.row);
        grainFade(s, start + g.row + 10, g.bellNote);
    }
}

} // namespace

XmModule composeHellUponUs() {
    Score s;
    intro(s);
    gear(s);
    chair(s);
    chamber(s);
    injection(s);
    greetings(s);
    secondSet(s);
    credits(s);
    return s.module();
}
