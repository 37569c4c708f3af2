// cue-latency SONG.xm [jitter-ms]: how long after a row starts to be heard the
// note-flag query reports it, over the whole song, and the same for an answer
// from the block mixed last.
#include "tests/music/CueLatency.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SONG.xm [jitter-ms]\n", argv[0]);
        return 2;
    }
    const double jitterMs = argc > 2 ? std::atof(argv[2]) : 2.0;
    const CueLatency latency = measureCueLatency(argv[1], jitterMs);
    if (latency.rowStarts == 0) {
        std::fprintf(stderr, "%s: cannot load the song\n", argv[1]);
        return 1;
    }
    const double ours = std::max(latency.latestSeconds, latency.earliestSeconds);
    const double ahead = std::max(latency.aheadLatestSeconds, latency.aheadEarliestSeconds);
    std::printf("song:                 %s\n", argv[1]);
    std::printf("row starts:           %zu\n", latency.rowStarts);
    std::printf("mixing block:         %.2f ms (longest)\n", latency.blockSeconds * 1e3);
    std::printf("callback jitter:      up to %.2f ms\n", jitterMs);
    std::printf("audible-block answer: at most %.2f ms late, %.2f ms early\n",
                latency.latestSeconds * 1e3, latency.earliestSeconds * 1e3);
    std::printf("mixed-ahead answer:   at most %.2f ms late, %.2f ms early\n",
                latency.aheadLatestSeconds * 1e3, latency.aheadEarliestSeconds * 1e3);
    std::printf("worst gap ratio (mixed-ahead / audible): %.1f\n", ours > 0 ? ahead / ours : 0.0);
    return 0;
}
