// The song's instrument set, each synthesised from oscillators, noise,
// filters and envelopes.
#pragma once

#include "tools/gen-song/XmWriter.h"

#include <vector>

// XM instrument numbers (1-based, as the pattern cells name them).
enum Instrument : std::uint8_t {
    kick = 1,
    snare,
    hatClosed,
    hatOpen,
    crash,
    bass,
    padMinor, // a minor triad on one key
    padMajor, // a major triad on one key
    stab,     // power-chord hit, the flash
    clank,    // metal hit, the cut
    grain,    // crackling noise swell, the grain coming on
    riser,    // noise sweep into a section
    bell,     // FM bell, the grain fading
    pluck,    // lead
};

std::vector<XmInstrument> makeInstruments();
