// Recipes of the instruments. Each synthesises a float signal at synthRate,
// turns it into a 16-bit sample tuned to the note it was played at, and adds
// the volume envelope that shapes how it holds and releases in the song.
#include "tools/gen-song/Instruments.h"

#include "tools/gen-song/Synth.h"

#include <array>
#include <cmath>

namespace {

// Notes count semitones from C-0, twelve to the octave, so C-4 is 4 * 12 = 48.
constexpr int kNoteC2 = 24, kNoteC3 = 36, kNoteC4 = 48, kNoteC5 = 60;

// Drums and hits play out their sample; a key-off only fades them quickly.
XmEnvelope holdEnvelope() {
    // Both points sit at 64, the top of the XM volume range, so while a note is held only the
    // decay rendered into the sample shapes it.
    return {{{0, 64}, {4, 64}}, 1, -1, -1};
}

XmInstrument instrument(const std::string& name, XmSample sample, XmEnvelope envelope,
                        std::uint16_t fadeout, std::uint8_t panning = 128) {
    // Panning belongs to the sample, so it is set before the sample is moved into the instrument.
    // 128 is the centre, lower values lean left and higher ones right; a larger fadeout silences
    // the note sooner after a key-off.
    XmInstrument ins;
    ins.name = name;
    sample.panning = panning;
    ins.samples.push_back(std::move(sample));
    ins.volumeEnvelope = std::move(envelope);
    ins.fadeout = fadeout;
    return ins;
}

// Metallic partials of a cymbal: square waves at inharmonic ratios.
double metal(std::array<Oscillator, 6>& oscs, double base) {
    // None of the other ratios is a whole multiple of the first, so the squares don't fuse into
    // one clear pitch.
    static constexpr std::array<double, 6> kRatios = {1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523};
    double v = 0;
    // Every call moves all six oscillators on by one sample, so a caller keeps one array for the
    // whole sound and calls this once per output sample.
    for (std::size_t i = 0; i < oscs.size(); ++i)
        v += oscs[i].square(base * kRatios[i]);
    return v / 6.0;
}

// The drum's pitch drops from 160 Hz towards 46 Hz under a click that lasts a few milliseconds.
// The sample is tuned to C-4, where kickBar plays it unshifted; the heartbeat in greetings plays
// it at A-3, three semitones lower, which brings 46 Hz down to about 38.7 Hz and stretches the
// sound.
XmInstrument makeKick() {
    Signal s = makeSignal(0.55);
    Oscillator body;
    Noise click(11);
    Svf clickFilter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double pitch = glide(t, 160.0, 46.0, 0.035);
        double v = body.sine(pitch) * attackDecay(t, 0.001, 0.22);
        v += clickFilter.bandpass(click.next(), 3500.0, 0.8) * std::exp(-t / 0.004) * 0.8;
        // Body and click are saturated together, so the click rides on the body's distortion
        // instead of being laid over it.
        s[i] = saturate(v, 1.8);
    }
    return instrument("kick", makeOneShotSample("kick", s, kNoteC4), holdEnvelope(), 2000);
}

// Two falling tones give the drum its pitch and die first (0.055); the noise rattle outlasts them
// (0.12).
XmInstrument makeSnare() {
    Signal s = makeSignal(0.4);
    Oscillator tone1, tone2;
    Noise noise(23);
    Svf body, air;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double tone = (tone1.sine(glide(t, 260.0, 185.0, 0.02)) * 0.7 +
                             tone2.sine(glide(t, 420.0, 330.0, 0.02)) * 0.3) *
                            attackDecay(t, 0.0008, 0.055);
        // The noise is drawn once per sample and shared, so both filters shape the same hiss: one
        // the middle band, the other the air above 6 kHz.
        const double n = noise.next();
        const double rattle = body.bandpass(n, 2400.0, 0.6) * attackDecay(t, 0.0008, 0.12) +
                              air.highpass(n, 6000.0) * attackDecay(t, 0.0008, 0.07) * 0.5;
        s[i] = saturate(tone + rattle * 0.9, 1.5);
    }
    return instrument("snare", makeOneShotSample("snare", s, kNoteC4), holdEnvelope(), 2000);
}

// Shared by both hats: tau sets how fast the hit dies, and seconds has to leave room for that
// decay. The closed hat gets 0.12 s for a tau of 0.025, the open one 0.5 s for 0.16.
Signal hatSignal(double seconds, double tau, std::uint32_t seed) {
    Signal s = makeSignal(seconds);
    std::array<Oscillator, 6> oscs{};
    Noise noise(seed);
    Svf band, high;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double v = metal(oscs, 410.0) * 0.6 + noise.next() * 0.4;
        // The two filters run in series and each carries its own state from sample to sample, so
        // they can't be merged into one object.
        s[i] = high.highpass(band.bandpass(v, 9000.0, 0.5), 6500.0) * attackDecay(t, 0.0005, tau);
    }
    return s;
}

XmInstrument makeHatClosed() {
    return instrument("hat closed", makeOneShotSample("hat", hatSignal(0.12, 0.025, 31), kNoteC4),
                      holdEnvelope(), 4000, 150);
}

XmInstrument makeHatOpen() {
    return instrument("hat open", makeOneShotSample("open hat", hatSignal(0.5, 0.16, 37), kNoteC4),
                      holdEnvelope(), 3000, 150);
}

XmInstrument makeCrash() {
    Signal s = makeSignal(2.2);
    std::array<Oscillator, 6> oscs{};
    Noise noise(41);
    Svf band, high;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double v = metal(oscs, 320.0) * 0.45 + noise.next() * 0.55;
        // The band's centre sinks from 9 kHz towards 5 kHz, so the crash darkens as it rings.
        const double bright = glide(t, 9000.0, 5000.0, 0.4);
        s[i] = high.highpass(band.bandpass(v, bright, 0.4), 3000.0) * attackDecay(t, 0.001, 0.6);
    }
    return instrument("crash", makeOneShotSample("crash", s, kNoteC4), holdEnvelope(), 400, 110);
}

// Saw and a sine for weight through a low-pass that closes after the attack;
// the steady tail loops over whole cycles (C-2 lasts 512 samples), so the
// loop needs no crossfade.
XmInstrument makeBass() {
    // Twenty whole cycles. Saw and sub share one frequency, so the last sample of the loop leads
    // straight into its first; a length that isn't a multiple of 512 would click on every pass.
    constexpr std::size_t kLoopLength = 20 * 512;
    Signal s = makeSignal(0.9);
    const double f = noteFrequency(kNoteC2);
    Oscillator saw, sub;
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double cutoff = glide(t, 2200.0, 380.0, 0.06);
        const double v = saw.saw(f) * 0.7 + sub.sine(f) * 0.4;
        // The 2 ms ramp keeps the note from starting with a click.
        s[i] = saturate(filter.lowpass(v, cutoff, 1.4), 2.0) * std::min(1.0, t / 0.002);
    }
    // The loop is the end of the signal, where the filter has long settled near 380 Hz. The signal
    // must stay longer than the loop, or this unsigned subtraction wraps around.
    const std::size_t loopStart = s.size() - kLoopLength;
    XmSample sample = makeSample("bass", s, kNoteC2);
    setForwardLoop(sample, loopStart);
    // The envelope sinks from 64 to 52 by tick 40 and holds there until the key-off. A tick is 2.5
    // / 120 s, so that takes about 0.83 s.
    return instrument("bass", std::move(sample), {{{0, 64}, {3, 60}, {40, 52}}, 2, -1, -1}, 2400);
}

// Two slightly detuned saws per chord tone, a slowly breathing low-pass.
XmInstrument makePad(const std::string& name, double third, std::uint32_t seed) {
    // One note sounds a whole chord: root, third, fifth, octave and the octave below. The third is
    // a frequency ratio, 1.2 for minor and 1.25 for major, which is why padChord needs two
    // instruments.
    Signal s = makeSignal(3.0);
    const double root = noteFrequency(kNoteC3);
    const std::array<double, 5> tones = {1.0, third, 1.5, 2.0, 0.5};
    std::array<Oscillator, 10> oscs{};
    Noise phases(seed);
    // The noise value is mapped from -1..1 to a phase in 0..1, so the ten saws don't all start
    // aligned and sum to one sharp edge.
    for (auto& o : oscs)
        o = Oscillator(0.5 + 0.5 * phases.next());
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double v = 0;
        for (std::size_t k = 0; k < tones.size(); ++k) {
            const double f = root * tones[k];
            // The pair lies about 12 cents apart, which makes each tone beat slowly.
            v += oscs[2 * k].saw(f * 1.0035) + oscs[2 * k + 1].saw(f * 0.9965);
        }
        // The sweep takes 3 s, the length of the signal, and moves the cutoff between 700 and 1500
        // Hz.
        const double cutoff = 1100.0 + 400.0 * std::sin(2.0 * kPi * t / 3.0);
        s[i] = filter.lowpass(v / 10.0, cutoff, 0.9);
    }
    // The loop runs from 1 s to 3 s. The detuned saws share no short period, so its end is
    // crossfaded over 1 s to meet its start; this works on the float signal and so comes before
    // makeSample.
    const std::size_t loopStart = s.size() / 3;
    crossfadeLoopEnd(s, loopStart, s.size() / 3);
    XmSample sample = makeSample(name, s, kNoteC3);
    setForwardLoop(sample, loopStart);
    return instrument(name, std::move(sample), {{{0, 0}, {14, 52}, {40, 64}}, 2, -1, -1}, 500);
}

// Distorted power chord with a snapping filter and a burst of noise.
XmInstrument makeStab() {
    Signal s = makeSignal(0.9);
    const double root = noteFrequency(kNoteC3);
    // Root, fifth, octave and the fifth above, with no third, so flash can use the same stab over
    // minor and major chords.
    const std::array<double, 4> tones = {1.0, 1.5, 2.0, 3.0};
    std::array<Oscillator, 8> oscs{};
    Noise noise(53);
    Svf filter, noiseFilter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double v = 0;
        for (std::size_t k = 0; k < tones.size(); ++k)
            v += oscs[2 * k].saw(root * tones[k] * 1.004) + oscs[2 * k + 1].saw(root * tones[k]);
        v = filter.lowpass(v / 6.0, glide(t, 6000.0, 500.0, 0.09), 1.2);
        v += noiseFilter.bandpass(noise.next(), 1800.0, 0.7) * std::exp(-t / 0.03) * 0.8;
        // The decay is applied before the saturation, so the distortion eases off as the chord
        // fades.
        s[i] = saturate(v * attackDecay(t, 0.002, 0.28), 2.5);
    }
    return instrument("stab", makeOneShotSample("stab", s, kNoteC3), holdEnvelope(), 1500);
}

// Struck steel: inharmonic partials with their own decays, a noisy strike.
XmInstrument makeClank() {
    Signal s = makeSignal(0.5);
    const double base = noteFrequency(kNoteC4);
    const std::array<double, 5> ratios = {1.0, 2.76, 5.40, 8.93, 3.31};
    // Matched by index with the ratios: the 8.93 partial is gone first (0.035) and the fundamental
    // rings longest (0.15).
    const std::array<double, 5> decays = {0.15, 0.1, 0.06, 0.035, 0.12};
    std::array<Oscillator, 5> partials{};
    Oscillator ring;
    Noise noise(67);
    Svf strike;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        double v = 0;
        for (std::size_t k = 0; k < ratios.size(); ++k)
            v += partials[k].sine(base * ratios[k]) * std::exp(-t / decays[k]) / (1.0 + k * 0.4);
        // Swings the level between 0.4 and 1.0 at 1.41 times the base frequency, fast enough to
        // add further inharmonic tones instead of a tremolo.
        v *= 0.7 + 0.3 * ring.sine(base * 1.41);
        v += strike.bandpass(noise.next(), 2600.0, 1.5) * std::exp(-t / 0.012) * 1.2;
        s[i] = saturate(v, 1.6) * std::min(1.0, t / 0.0008);
    }
    return instrument("clank", makeOneShotSample("clank", s, kNoteC4), holdEnvelope(), 1500, 100);
}

// Film grain made audible: the needle drops with a burst of crackle, then
// band-limited hiss with random crackles dies out over a second and a half.
XmInstrument makeGrain() {
    Signal s = makeSignal(1.6);
    Noise noise(71), dust(73);
    Svf hiss, crackle;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double h = hiss.bandpass(noise.next(), 2800.0, 0.5);
        // A threshold, so a higher value means fewer crackles. It rises from 0.9685 to 0.9985: a
        // dust value of 0.98 fires at the very start but no longer at 0.1 s, where the threshold
        // is about 0.994.
        const double density = 0.9985 - 0.03 * std::exp(-t / 0.05);
        const double d = dust.next();
        const double impulse = d > density ? 5.0 : d < -density ? -5.0 : 0.0;
        const double c = crackle.highpass(impulse, 1500.0);
        const double level = std::min(1.0, t / 0.004) * std::exp(-t / 0.6);
        s[i] = (h * 0.8 + c) * level;
    }
    return instrument("grain", makeOneShotSample("grain", s, kNoteC4), holdEnvelope(), 800, 150);
}

// Noise through a resonant band-pass sweeping upwards, growing louder.
XmInstrument makeRiser() {
    // Two seconds are 16 rows of 0.125 s, so the score has to start the riser one bar ahead of the
    // moment it leads into.
    Signal s = makeSignal(2.0);
    Noise noise(79);
    Svf filter;
    const double length = timeOf(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double x = t / length;
        // The cutoff climbs from 250 Hz to 10 kHz by equal ratios in equal times, passing about
        // 1580 Hz halfway, where the gain is still only 0.325.
        const double cutoff = 250.0 * std::pow(40.0, x);
        s[i] = filter.bandpass(noise.next(), cutoff, 2.5) * (0.1 + 0.9 * x * x);
    }
    return instrument("riser", makeOneShotSample("riser", s, kNoteC4), holdEnvelope(), 1000);
}

// Two-operator FM bell: modulator at 3.5 times the carrier, the index decays
// faster than the tone, so the strike is bright and the tail pure.
XmInstrument makeBell() {
    Signal s = makeSignal(3.2);
    const double f = noteFrequency(kNoteC5);
    Oscillator modulator, hum;
    double carrierPhase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        // The index falls from 4.1 at the strike towards 0.6, so a little of the modulator's
        // colour stays in the tail.
        const double index = 0.6 + 3.5 * std::exp(-t / 0.35);
        const double m = modulator.sine(f * 3.5) * index;
        // The carrier keeps its own phase because the modulator is added to the angle, while
        // Oscillator::sine is given only a frequency. Wrapping it to 0..1 keeps the angle small
        // over the long ring.
        carrierPhase += f / kSynthRate;
        carrierPhase -= std::floor(carrierPhase);
        const double c = std::sin(2.0 * kPi * carrierPhase + m);
        // The hum lies an octave below and decays more slowly than the carrier, so it is what
        // remains at the end.
        s[i] = c * attackDecay(t, 0.002, 1.1) + hum.sine(f * 0.5) * 0.35 * std::exp(-t / 1.6);
    }
    return instrument("bell", makeOneShotSample("bell", s, kNoteC5), holdEnvelope(), 300, 160);
}

// Saw and square a fifth apart, plucked through a closing low-pass.
XmInstrument makePluck() {
    Signal s = makeSignal(0.9);
    const double f = noteFrequency(kNoteC4);
    Oscillator saw, square;
    Svf filter;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = timeOf(i);
        const double v = saw.saw(f) * 0.6 + square.square(f * 1.002) * 0.4;
        s[i] = filter.lowpass(v, glide(t, 4200.0, 700.0, 0.12), 1.6) * attackDecay(t, 0.003, 0.35);
    }
    XmInstrument ins =
        instrument("pluck", makeOneShotSample("pluck", s, kNoteC4), holdEnvelope(), 1800, 96);
    // The player applies this vibrato by itself; the sweep eases it in, so the attack is heard in
    // tune.
    ins.vibratoSweep = 20;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 10;
    return ins;
}

} // namespace

// The score writes an Instrument value into each cell as the instrument number, so this order has
// to match that enumeration. Inserting or swapping an entry here alone would make existing notes
// sound with the wrong instrument.
std::vector<XmInstrument> makeInstruments() {
    std::vector<XmInstrument> list;
    list.push_back(makeKick());
    list.push_back(makeSnare());
    list.push_back(makeHatClosed());
    list.push_back(makeHatOpen());
    list.push_back(makeCrash());
    list.push_back(makeBass());
    list.push_back(makePad("pad minor", 1.2, 83));
    list.push_back(makePad("pad major", 1.25, 89));
    list.push_back(makeStab());
    list.push_back(makeClank());
    list.push_back(makeGrain());
    list.push_back(makeRiser());
    list.push_back(makeBell());
    list.push_back(makePluck());
    return list;
}
