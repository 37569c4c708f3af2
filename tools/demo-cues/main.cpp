// demo-cues FILE [--channels LIST] [--scenes] [--wav OUT.wav] [--levels OUT.png [--zoom A-B]]
//
// Shows what the demo's scenes hear of an XM song: its channels and length,
// every row that starts a note on the chosen channels (the scenes' cue
// channels unless told otherwise) with its time as the
// music kit reports it, and with --scenes how many cuts, flashes and fades
// fall into each scene of the timeline.
#include "BrolvaneVersion.h"
#include "content/DemoTimeline.h"
#include "tools/lib/songcues/CueListing.h"
#include "tools/lib/songcues/SongAudio.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// What one command line asks for. Each default stands for an option not given: an empty wav or
// levels writes no such file, and from 0 to 1e9 seconds takes in the whole song. from, to and
// pixelsPerSecond change together, in parseZoom.
struct Options {
    std::string file;
    std::vector<int> channels = {kFlashChannel, kCutChannel, kFadeChannel};
    bool scenes = false;
    std::string wav;
    std::string levels;
    double from = 0, to = 1e9; // --zoom: a stretch in seconds, at 100 pixels per second
    int pixelsPerSecond = 10;
};

// Reads FROM-TO and leaves the options untouched when it refuses. The fourth conversion is there
// to fail: "31.5-35.5" gives exactly 3 values, while "31.5-35.5s" gives 4 and is turned down, as
// is "31.5" with 1. A range that is empty or runs backwards is refused too, so the plot gets from
// < to.
bool parseZoom(const std::string& text, Options& o) {
    double from = 0, to = 0;
    char dash = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%lf%c%lf%c", &from, &dash, &to, &rest) != 3 || dash != '-' ||
        from < 0 || to <= from)
        return false;
    o.from = from;
    o.to = to;
    o.pixelsPerSecond = 100;
    return true;
}

// The stream is the caller's choice, as the text is an answer on stdout but part of an error on
// stderr. It is a printf format, so a literal percent sign in it has to be doubled.
void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: demo-cues FILE.xm [--channels LIST] [--scenes] [--wav OUT.wav]\n"
                 "                 [--levels OUT.png [--zoom FROM-TO]]\n"
                 "       demo-cues --help | --version\n"
                 "Shows what the demo's scenes hear of an XM song: its channels and length, and\n"
                 "every row that starts a note on the chosen channels with its time.\n"
                 "  --channels LIST   channels from 0, default the cue channels %d,%d,%d\n"
                 "  --scenes          count the cuts, flashes and fades in each scene\n"
                 "  --wav OUT.wav     write the song as the music kit renders it\n"
                 "  --levels OUT.png  plot level, spectrogram and cue ticks under the scenes\n"
                 "  --zoom FROM-TO    plot only these seconds, at 100 pixels per second\n"
                 "--wav and --levels also print RMS and peak per scene.\n"
                 "Exit status: 0 all well, 1 the song cannot be read or an output written,\n"
                 "2 a bad command line.\n",
                 kFlashChannel, kCutChannel, kFadeChannel);
}

int usage() {
    printUsage(stderr);
    return 2;
}

// Fills the options from left to right, so a repeated option takes its last value. False sends
// main to the usage text; where an argument is at fault, its own message has been printed before
// that.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value is whatever word follows, even one that starts with a dash. When the option is
        // the last word, its branch below is passed over and the "needs a value" branch catches
        // it, which therefore has to stand before the test for unknown options.
        const bool hasValue = i + 1 < argc;
        if (arg == "--scenes") {
            o.scenes = true;
        } else if (arg == "--channels" && hasValue) {
            const auto list = parseChannelList(argv[++i]);
            if (!list) {
                std::fprintf(stderr, "demo-cues: --channels wants numbers 0..31 like 0,2\n");
                return false;
            }
            o.channels = *list;
        } else if (arg == "--wav" && hasValue) {
            o.wav = argv[++i];
        } else if (arg == "--levels" && hasValue) {
            o.levels = argv[++i];
        } else if (arg == "--zoom" && hasValue) {
            if (!parseZoom(argv[++i], o)) {
                std::fprintf(stderr, "demo-cues: --zoom wants seconds like 31.5-35.5\n");
                return false;
            }
        } else if (arg == "--channels" || arg == "--wav" || arg == "--levels" || arg == "--zoom") {
            std::fprintf(stderr, "demo-cues: %s needs a value\n", arg.c_str());
            return false;
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "demo-cues: unknown option \"%s\"\n", arg.c_str());
            return false;
        } else if (o.file.empty()) {
            o.file = arg;
        } else {
            std::fprintf(stderr, "demo-cues: one song only, not also \"%s\"\n", arg.c_str());
            return false;
        }
    }
    // With no song named, the usage text alone is the message.
    return !o.file.empty();
}

} // namespace

int main(int argc, char** argv) {
    // argv[1] is read only when it is there. Help and version count only as the sole argument;
    // beside others they reach parse, which reports them as unknown options.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 2 && first == "--help") {
        printUsage(stdout);
        return 0;
    }
    if (argc == 2 && first == "--version") {
        printVersion("demo-cues");
        return 0;
    }
    Options o;
    if (!parse(argc, argv, o))
        return usage();
    std::string error;
    // The second argument is true when --wav or --levels is given, the two outputs that need the
    // song's sound and not just its rows.
    const auto pass = renderSongPass(o.file, !o.wav.empty() || !o.levels.empty(), error);
    if (!pass) {
        std::fprintf(stderr, "demo-cues: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %d channels, %.3f s\n", o.file.c_str(), pass->channels, pass->seconds);
    // A channel the song lacks is reported but is no failure: with 4 channels, 0 to 3 pass and 5
    // gets a line here, and the listing still follows.
    for (int c : o.channels)
        if (c >= pass->channels)
            std::printf("channel %d: the song has no such channel\n", c);
    std::fputs(formatCueListing(*pass, o.channels).c_str(), stdout);
    if (o.scenes)
        std::fputs(("\n" + formatSceneTable(*pass)).c_str(), stdout);
    // Goes by the samples in the pass, not by the options, so no table is printed for a pass
    // without sound.
    if (pass->stereo.size())
        std::fputs(("\n" + formatLevelTable(*pass)).c_str(), stdout);
    // The outputs come after the listing, so a file that cannot be written still leaves the text
    // on stdout. A failed WAV ends the run before the plot is tried.
    if (!o.wav.empty() && !writeWav(o.wav, *pass, &error)) {
        std::fprintf(stderr, "demo-cues: %s\n", error.c_str());
        return 1;
    }
    if (!o.levels.empty() &&
        !writeLevelPlot(o.levels, *pass, o.from, o.to, o.pixelsPerSecond, &error)) {
        std::fprintf(stderr, "demo-cues: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
