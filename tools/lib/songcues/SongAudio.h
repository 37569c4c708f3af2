// Measuring and showing a rendered song: WAV output, levels, and a picture
// of the levels, a coarse spectrogram and the cues along the timeline.
#pragma once

#include "tools/lib/songcues/CueListing.h"

#include <string>

bool writeWav(const std::string& path, const SongPass& pass, std::string* error = nullptr);

// Largest absolute sample value of either channel.
int peakSample(const SongPass& pass);

// RMS level in dB below full scale of both channels over [start, end) seconds;
// -inf for silence.
double rmsDb(const SongPass& pass, double start, double end);

// Per scene of the timeline: RMS level and peak, and the song's peak.
std::string formatLevelTable(const SongPass& pass);

// The seconds [from, to) of the song: the scenes as bands, the RMS and peak
// level, a spectrogram from 40 Hz to 16 kHz, and one lane of ticks per cue
// channel (cut, flash, fade from the top).
bool writeLevelPlot(const std::string& path, const SongPass& pass, double from, double to,
                    int pixelsPerSecond, std::string* error = nullptr);
