// Cue latency of the note-flag query, measured over a whole song against a
// device model: the device takes one buffer per callback, and the buffer
// handed at one callback starts to be heard at the next. Callbacks come with
// scheduling jitter, as on a real sound thread.
#pragma once

#include <cstdint>
#include <string>

struct CueLatency {
    std::size_t rowStarts = 0;
    double blockSeconds = 0.0;    // longest mixing block of the song
    double latestSeconds = 0.0;   // worst lateness of the query (heard, not yet reported)
    double earliestSeconds = 0.0; // worst earliness (reported, not yet heard)
    // The same for an answer from the block mixed last (mixed ahead).
    double aheadLatestSeconds = 0.0;
    double aheadEarliestSeconds = 0.0;
};

// Renders the song at `path` through the device-side mixing with the clock
// passed in. `jitterMs` bounds how late a callback may come.
CueLatency measureCueLatency(const std::string& path, double jitterMs);
