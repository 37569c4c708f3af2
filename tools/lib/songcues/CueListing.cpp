/*
 * Renders one pass of an XM song through the music kit and turns the notes heard into text tables.
 * renderSongPass does the work once and leaves its result in a SongPass; the listing and the
 * per-scene counts only read that, so they can be made in any order afterwards. Scene times and
 * cue channels come from the demo's timeline, and note times are compared with them in song
 * seconds.
 */
#include "tools/lib/songcues/CueListing.h"

#include "content/DemoTimeline.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

constexpr char kXmSignature[] = "Extended Module: ";
constexpr int kRenderRate = kMusicRate;
// A song that never reports its end is cut off here rather than rendered forever.
constexpr double kLongestPass = 60.0 * 60.0;

// Lets unique_ptr release the song through the kit on every return path of renderSongPass.
struct SongDeleter {
    void operator()(MusicSong* song) const { musickit::freeSong(song); }
};

// Output beyond 255 characters is cut, since snprintf keeps the terminator inside the buffer. The
// values pass through C varargs, so each must match its conversion exactly.
std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

bool looksLikeXm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The minus one drops the string's terminating zero, leaving the 17 characters to compare. A
    // file shorter than that sets the stream's fail state, so it yields false.
    char head[sizeof kXmSignature - 1] = {};
    in.read(head, sizeof head);
    return in && std::memcmp(head, kXmSignature, sizeof head) == 0;
}

std::optional<SongPass> renderSongPass(const std::string& path, bool keepAudio,
                                       std::string& error) {
    // Tested apart from the signature so that an unreadable file gets its own message; looksLikeXm
    // returns false for both.
    if (!std::ifstream(path, std::ios::binary)) {
        error = path + ": cannot open";
        return std::nullopt;
    }
    if (!looksLikeXm(path)) {
        error = path + ": not an XM module (no \"Extended Module: \" signature)";
        return std::nullopt;
    }
    useMusicFiles();
    std::unique_ptr<MusicSong, SongDeleter> song(musickit::loadSong(path.c_str(), 0));
    if (!song) {
        error = path + ": the music kit cannot load this XM module";
        return std::nullopt;
    }
    // Declared after song, so it is destroyed first, while the song it was built on still exists.
    OfflineMixer mixer(*song, kRenderRate);
    if (!mixer.ready()) {
        error = path + ": the music kit cannot render this song";
        return std::nullopt;
    }
    SongPass pass;
    pass.channels = musickit::channelCount(song.get());
    pass.rate = kRenderRate;
    std::vector<std::int16_t> block;
    // No real row has order and row -1, so the very first block counts as a new row.
    SongPosition previous{-1.0, -1, -1, -1};
    for (;;) {
        const MixedBlock mixed = mixer.mixNext(block);
        // The block that ends the pass gives only its position, as the length; its notes and
        // samples are not added.
        if (mixed.frames == 0 || mixed.songEnded || mixed.position.seconds > kLongestPass) {
            pass.seconds = mixed.position.seconds;
            break;
        }
        const SongPosition& at = mixed.position;
        // A row is heard for several blocks; its notes count once, at its first.
        if (at.order != previous.order || at.row != previous.row) {
            for (int c = 0; c < pass.channels; ++c)
                if (mixed.noteFlags[c])
                    pass.notes.push_back({c, at.seconds, at.order, at.pattern, at.row});
            previous = at;
        }
        if (keepAudio)
            pass.stereo.insert(pass.stereo.end(), block.begin(), block.end());
    }
    return pass;
}

std::optional<std::vector<int>> parseChannelList(const std::string& text) {
    std::vector<int> channels;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Two digits at most keep stoi from throwing: "07" gives 7, while "-1", "100" and " 3" are
        // rejected.
        if (item.empty() || item.size() > 2 || item.find_first_not_of("0123456789") != item.npos)
            return std::nullopt;
        const int c = std::stoi(item);
        if (c >= kMaxNoteChannels)
            return std::nullopt;
        channels.push_back(c);
    }
    if (channels.empty())
        return std::nullopt;
    return channels;
}

std::string formatCueListing(const SongPass& pass, const std::vector<int>& channels) {
    std::string out = "channel     time  order  pattern  row\n";
    // Notes form the outer loop, so lines stay in time order whatever the order of the channel
    // list.
    for (const CueNote& n : pass.notes)
        for (int c : channels)
            if (n.channel == c)
                out += format("%7d  %7.3f  %5d  %7d  %3d\n", n.channel, n.seconds, n.order,
                              n.pattern, n.row);
    return out;
}

SceneCueCount countSceneCues(const SongPass& pass, double start, double end) {
    SceneCueCount count;
    for (const CueNote& n : pass.notes) {
        // The end is exclusive, so a cue exactly where two scenes meet counts for the later one
        // only.
        if (n.seconds < start || n.seconds >= end)
            continue;
        count.cuts += n.channel == kCutChannel;
        count.flashes += n.channel == kFlashChannel;
        count.fades += n.channel == kFadeChannel;
    }
    return count;
}

std::string formatSceneTable(const SongPass& pass) {
    std::string out = format("scene  name       kind        start     end   cuts (ch %d)  "
                             "flashes (ch %d)  fades (ch %d)\n",
                             kCutChannel, kFlashChannel, kFadeChannel);
    for (std::size_t i = 0; i < kDemoTimeline.size(); ++i) {
        const TimelineScene& s = kDemoTimeline[i];
        const SceneCueCount c = countSceneCues(pass, s.start, s.end);
        out += format("%5zu  %-9s  %-9s  %6.1f  %6.1f  %11d  %14d  %12d\n", i, s.name,
                      sceneKindName(s.kind), s.start, s.end, c.cuts, c.flashes, c.fades);
    }
    // Scenes past the song's end show zero cues; this line tells the reader why.
    if (pass.seconds < kDemoSeconds)
        out += format("the song ends at %.3f s, before the demo's %.1f s\n", pass.seconds,
                      kDemoSeconds);
    return out;
}
