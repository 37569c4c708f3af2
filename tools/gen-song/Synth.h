// Sound synthesis building blocks for the song's instruments: oscillators,
// noise, filters, envelopes, and the step from a float signal to a looped
// 16-bit XM sample. Everything is deterministic (seeded noise, no clocks).
#pragma once

#include "tools/gen-song/XmWriter.h"

#include <cstdint>
#include <vector>

// Samples are synthesised at the rate at which C-4 lasts exactly 128 samples;
// xmSampleTuning() maps that rate onto the XM pitch of a chosen note.
inline constexpr double kSynthRate = 33488.0;
inline constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

Signal makeSignal(double seconds);
double timeOf(std::size_t index);

// Frequency in Hz of a 0-based note number (C-4 = 48).
double noteFrequency(int note);

// Seeded white noise in [-1, 1).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed ? seed : 1) {}
    double next();

private:
    std::uint32_t state;
};

// Phase accumulator in cycles; band-limited saw and square by polyBLEP.
class Oscillator {
public:
    Oscillator() = default;
    explicit Oscillator(double startPhase) : phase(startPhase) {}
    double sine(double frequency);
    double saw(double frequency);
    double square(double frequency);

private:
    double advance(double frequency);
    double phase = 0;
    double step = 0;
};

// Topology-preserving state variable filter; cutoff may change every sample.
class Svf {
public:
    struct Out {
        double low, band, high;
    };
    Out process(double in, double cutoff, double resonance);
    double lowpass(double in, double cutoff, double q = 0.707) {
        return process(in, cutoff, q).low;
    }
    double bandpass(double in, double cutoff, double q = 0.707) {
        return process(in, cutoff, q).band;
    }
    double highpass(double in, double cutoff, double q = 0.707) {
        return process(in, cutoff, q).high;
    }

private:
    double s1 = 0, s2 = 0;
};

// exp(-t / tau) after an attack ramp of the given length.
double attackDecay(double t, double attack, double tau);
// Exponential glide from a to b with time constant tau.
double glide(double t, double a, double b, double tau);
// Soft saturation that keeps small signals linear.
double saturate(double x, double drive);

// Blends the end of the signal into the material before loopStart, so that a
// forward loop [loopStart, end) plays without a click.
void crossfadeLoopEnd(Signal& s, std::size_t loopStart, std::size_t fadeLength);

// Peak-normalised 16-bit sample whose natural pitch (the pitch of the
// synthesised material) sounds at the given 0-based note.
XmSample makeSample(const std::string& name, const Signal& s, int naturalNote, double peak = 0.97);
// The same for a sample played once: its last 8 ms fade to silence, so a
// sound cut short by its length does not click.
XmSample makeOneShotSample(const std::string& name, Signal s, int naturalNote);
void setForwardLoop(XmSample& sample, std::size_t loopStart);
