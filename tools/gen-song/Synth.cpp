/*
 * Builds sounds as vectors of doubles at kSynthRate and converts them to 16-bit XM samples. The
 * oscillators, noise and filter carry state from one call to the next, so each call stands for one
 * output sample and order matters, while the envelope functions depend only on their arguments. A
 * looped sound goes through crossfadeLoopEnd, makeSample and then setForwardLoop with the same
 * loop start; a sound played once goes through makeOneShotSample.
 */
#include "tools/gen-song/Synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kC4Frequency = 261.6255653005986;
constexpr int kC4Note = 48;
constexpr double kXmC4Rate = 8363.0; // an XM sample plays C-4 at this rate

// Smooths the saw/square discontinuity over one sample on each side.
double polyBlep(double t, double dt) {
    // Just after the wrap: at t = 0 this gives -1, so saw() returns -1 + 1 = 0, the middle of its
    // jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

} // namespace

Signal makeSignal(double seconds) {
    return Signal(static_cast<std::size_t>(seconds * kSynthRate));
}

double timeOf(std::size_t index) {
    return static_cast<double>(index) / kSynthRate;
}

double noteFrequency(int note) {
    return kC4Frequency * std::pow(2.0, (note - kC4Note) / 12.0);
}

double Noise::next() {
    // A zero state would stay zero through these shifts, which is why the constructor replaces
    // seed 0 with 1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
}

double Oscillator::advance(double frequency) {
    // At most half a cycle per sample, the Nyquist limit. The step is kept because saw() and
    // square() need it for polyBlep after this call.
    step = std::clamp(frequency / kSynthRate, 0.0, 0.5);
    const double current = phase;
    phase += step;
    phase -= std::floor(phase);
    return current;
}

double Oscillator::sine(double frequency) {
    return std::sin(2.0 * kPi * advance(frequency));
}

double Oscillator::saw(double frequency) {
    const double p = advance(frequency);
    return 2.0 * p - 1.0 - polyBlep(p, step);
}

double Oscillator::square(double frequency) {
    const double p = advance(frequency);
    double v = p < 0.5 ? 1.0 : -1.0;
    v += polyBlep(p, step);
    // Shifts the phase by half a cycle so that the falling edge in mid-cycle gets its own
    // correction, with opposite sign.
    double q = p + 0.5;
    q -= std::floor(q);
    v -= polyBlep(q, step);
    return v;
}

Svf::Out Svf::process(double in, double cutoff, double resonance) {
    // The tangent below grows without bound towards half the sample rate, so the cutoff stops at
    // 0.45 of it.
    const double fc = std::clamp(cutoff, 10.0, kSynthRate * 0.45);
    const double g = std::tan(kPi * fc / kSynthRate);
    const double k = 1.0 / std::max(resonance, 0.05);
    const double high = (in - (k + g) * s1 - s2) / (1.0 + g * (g + k));
    const double band = g * high + s1;
    s1 = g * high + band;
    const double low = g * band + s2;
    s2 = g * band + low;
    return {low, band, high};
}

double attackDecay(double t, double attack, double tau) {
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / tau);
}

double glide(double t, double a, double b, double tau) {
    return b + (a - b) * std::exp(-t / tau);
}

double saturate(double x, double drive) {
    return std::tanh(x * drive) / std::tanh(drive);
}

void crossfadeLoopEnd(Signal& s, std::size_t loopStart, std::size_t fadeLength) {
    const std::size_t loopLength = s.size() - loopStart;
    // The fade can use only material that exists before the loop; with loopStart 0 nothing is
    // blended. loopStart must not exceed the signal's size.
    fadeLength = std::min({fadeLength, loopStart, loopLength});
    const std::size_t fadeStart = s.size() - fadeLength;
    for (std::size_t i = 0; i < fadeLength; ++i) {
        // Equal-power blend towards what precedes the loop start, so that the
        // last sample leads straight into s[loopStart].
        const double x = static_cast<double>(i + 1) / static_cast<double>(fadeLength);
        const double into = std::sin(0.5 * kPi * x), out = std::cos(0.5 * kPi * x);
        const double& before = s[loopStart - fadeLength + i];
        s[fadeStart + i] = s[fadeStart + i] * out + before * into;
    }
}

XmSample makeSample(const std::string& name, const Signal& s, int naturalNote, double peak) {
    double max = 0;
    for (double v : s)
        max = std::max(max, std::abs(v));
    const double gain = max > 0 ? peak * 32767.0 / max : 0.0;
    XmSample sample;
    sample.name = name;
    sample.data.reserve(s.size());
    for (double v : s)
        sample.data.push_back(static_cast<std::int16_t>(std::lround(v * gain)));
    // Pitch offset from the XM C-4 rate to the synthesis rate, plus the
    // distance from the natural note to C-4; split into whole semitones and
    // 1/128 steps.
    const double semitones = 12.0 * std::log2(kSynthRate / kXmC4Rate) + (kC4Note - naturalNote);
    // Rounding to the nearest semitone keeps finetune within -64..64. For naturalNote 48,
    // semitones is about 24.019, giving relativeNote 24 and finetune 2.
    const double whole = std::floor(semitones + 0.5);
    sample.relativeNote = static_cast<std::int8_t>(whole);
    sample.finetune = static_cast<std::int8_t>(std::lround((semitones - whole) * 128.0));
    return sample;
}

XmSample makeOneShotSample(const std::string& name, Signal s, int naturalNote) {
    const std::size_t fade = std::min(s.size(), static_cast<std::size_t>(0.008 * kSynthRate));
    for (std::size_t i = 0; i < fade; ++i)
        s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    return makeSample(name, s, naturalNote);
}

void setForwardLoop(XmSample& sample, std::size_t loopStart) {
    sample.loop = XmLoop::Forward;
    sample.loopStart = static_cast<std::uint32_t>(loopStart);
    // Counted in 16-bit values, not bytes, so the data must already be filled in.
    sample.loopLength = static_cast<std::uint32_t>(sample.data.size() - loopStart);
}
