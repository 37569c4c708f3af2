// FastTracker 2 Extended Module (XM, version 0x0104) writer.
//
// The module is described in memory (patterns as cells, instruments with
// envelopes and 16-bit samples) and serialised to the byte layout that
// FastTracker 2 saves: header, packed patterns, instruments each followed by
// its sample headers and its delta-coded sample data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Fixed by the format.
inline constexpr int kXmMaxChannels = 32;
inline constexpr int kXmMaxRows = 256;
inline constexpr int kXmMaxOrders = 256;
inline constexpr int kXmMaxInstruments = 128;
inline constexpr int kXmMaxSamplesPerInstrument = 16;
inline constexpr int kXmMaxEnvelopePoints = 12;
inline constexpr std::uint8_t kXmKeyOff = 97;

// Note value of a cell: 1 = C-0 ... 96 = B-7, 97 = key off, 0 = none.
// octave 0..7, semitone 0 (C) .. 11 (B).
constexpr std::uint8_t xmNote(int octave, int semitone) {
    return static_cast<std::uint8_t>(octave * 12 + semitone + 1);
}

struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0; // 1-based, 0 = none
    std::uint8_t volume = 0;     // volume column byte (0x10..0x50 = set volume 0..64)
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

// Volume column byte that sets the volume to 0..64.
constexpr std::uint8_t xmSetVolume(int volume) {
    return static_cast<std::uint8_t>(0x10 + (volume < 0 ? 0 : volume > 64 ? 64 : volume));
}

class XmPattern {
public:
    XmPattern(int rows, int channels);

    int rows() const { return rowCount; }
    int channels() const { return channelCount; }
    XmCell& at(int row, int channel);
    const XmCell& at(int row, int channel) const;

private:
    std::size_t index(int row, int channel) const;

    int rowCount;
    int channelCount;
    std::vector<XmCell> cells;
};

struct XmEnvelopePoint {
    std::uint16_t tick = 0;
    std::uint16_t value = 0; // 0..64
};

// An envelope is on when it has points.
struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;
    int sustain = -1; // point index, -1 = none
    int loopStart = -1;
    int loopEnd = -1;
};

enum class XmLoop : std::uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
    std::string name;
    std::vector<std::int16_t> data;
    std::uint32_t loopStart = 0;  // in sample frames
    std::uint32_t loopLength = 0; // in sample frames
    XmLoop loop = XmLoop::None;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0; // 1/128 semitone
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;
    std::array<std::uint8_t, 96> sampleForNote{}; // index into samples for each note
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    std::uint16_t fadeout = 0;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
};

struct XmModule {
    std::string name;
    std::string tracker = "brolvane gen-song";
    int channels = 8;
    int speed = 6;
    int bpm = 125;
    bool linearFrequencies = true;
    int restartPosition = 0;
    std::vector<std::uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Serialises the module. Throws std::invalid_argument naming the first field
// that the format cannot hold (too many channels, rows, orders, points...).
std::vector<std::uint8_t> writeXm(const XmModule& module);
