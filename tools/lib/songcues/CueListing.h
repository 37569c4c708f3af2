// What the demo hears of a song: the music kit's offline rendering of one
// pass through it, the rows that start notes with their times, and the
// tables the cue inspector prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CueNote {
    int channel = 0;
    double seconds = 0; // song time at which the row starts, as the kit reports it
    int order = 0;
    int pattern = 0;
    int row = 0;
};

struct SongPass {
    int channels = 0;
    int rate = 0;
    double seconds = 0;               // length of one pass
    std::vector<CueNote> notes;       // every note-starting row of every channel, in time order
    std::vector<std::int16_t> stereo; // interleaved frames, when asked for
};

// True when the file starts with the XM signature.
bool looksLikeXm(const std::string& path);

// Loads the song through the music kit and renders one pass through it at
// 44100 Hz. Fails (nullopt, error filled) on a file that is not an XM module
// or that the kit cannot load or render.
std::optional<SongPass> renderSongPass(const std::string& path, bool keepAudio, std::string& error);

// "0,2,7" -> {0, 2, 7}; nullopt on anything but channel numbers 0..31.
std::optional<std::vector<int>> parseChannelList(const std::string& text);

// One line per note-starting row of the chosen channels.
std::string formatCueListing(const SongPass& pass, const std::vector<int>& channels);

// Per scene of the demo's timeline: its cuts, flashes and fades, each on its cue channel.
std::string formatSceneTable(const SongPass& pass);

struct SceneCueCount {
    int cuts = 0, flashes = 0, fades = 0;
};
SceneCueCount countSceneCues(const SongPass& pass, double start, double end);
