/*
 * Turns a rendered SongPass into a 16-bit stereo WAV file, loudness figures and a PNG plot. Ranges
 * given in seconds become frame ranges through frameAt, which clamps them to the stored audio, so
 * the loops over them need no bounds checks of their own. The plot is painted in layers on one
 * Canvas, with Span converting between pixel columns and song time. A pass rendered without
 * keepAudio has no samples and therefore measures as silence.
 */
#include "tools/lib/songcues/SongAudio.h"

#include "content/DemoTimeline.h"
#include "tools/lib/common/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

// Dividing by 32768 maps the 16-bit range to [-1, 1), so -32768 becomes exactly -1.
constexpr double kFullScale = 32768.0;
constexpr double kPi = 3.14159265358979323846;

// Writes the low byte first, as WAV requires, whatever the byte order of the machine.
void putU16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void putU32(std::string& s, std::uint32_t v) {
    putU16(s, static_cast<std::uint16_t>(v));
    putU16(s, static_cast<std::uint16_t>(v >> 16));
}

// Times before the song give frame 0 and times past it give the frame count, which is one past the
// last frame: usable as an exclusive end, but not as an index. The vector holds two samples per
// frame, hence the halving.
std::size_t frameAt(const SongPass& pass, double seconds) {
    const double frame = std::max(0.0, seconds) * pass.rate;
    return std::min(static_cast<std::size_t>(frame), pass.stereo.size() / 2);
}

// Mono sample (mean of both channels) at a frame, in [-1, 1).
double monoAt(const SongPass& pass, std::size_t frame) {
    return (pass.stereo[2 * frame] + pass.stereo[2 * frame + 1]) / (2.0 * kFullScale);
}

// ---- the picture ----

// The stretch of song shown, left to right.
struct Span {
    double from;
    int pixelsPerSecond;
    double seconds(int x) const { return from + static_cast<double>(x) / pixelsPerSecond; }
    // Floor rather than a plain cast: a time half a pixel left of the picture must give -1, which
    // gets clipped, where truncation would give 0 and draw it in the first column.
    int x(double t) const { return static_cast<int>(std::floor((t - from) * pixelsPerSecond)); }
};

constexpr int kLevelHeight = 160, kSpectrumHeight = 120, kLaneHeight = 14;
constexpr int kCueLanes[] = {kCutChannel, kFlashChannel, kFadeChannel};
constexpr double kFloorDb = -48.0;

struct Rgb {
    std::uint8_t r, g, b;
};

// An RGB image stored row by row, three bytes per pixel, black at first. set drops points outside
// the image, so the drawing code may pass scenes and cues that lie partly or wholly beyond the
// shown stretch. In fill, x1 and y1 are exclusive.
class Canvas {
public:
    Canvas(int width, int height)
        : widthPixels(width), heightPixels(height),
          pixelData(static_cast<std::size_t>(width * height * 3)) {}
    void set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= widthPixels || y >= heightPixels)
            return;
        auto* p = &pixelData[static_cast<std::size_t>((y * widthPixels + x) * 3)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, c);
    }
    int width() const { return widthPixels; }
    int height() const { return heightPixels; }
    const std::vector<std::uint8_t>& pixels() const { return pixelData; }

private:
    int widthPixels, heightPixels;
    std::vector<std::uint8_t> pixelData;
};

Rgb sceneColour(SceneKind kind) {
    switch (kind) {
    case SceneKind::Intro:
        return {28, 28, 36};
    case SceneKind::Gear:
        return {30, 40, 30};
    case SceneKind::Execution:
        return {44, 30, 30};
    case SceneKind::Greetings:
        return {30, 30, 48};
    }
    return {0, 0, 0};
}

// Maps kFloorDb..0 dB onto the rows of a strip, loudest at the top, and clamps what lies outside.
// With top 0 and height 160, 0 dB gives row 0, -6 dB gives row 20, and -48 dB or silence gives row
// 159.
int dbToY(double db, int top, int height) {
    const double x = std::clamp((db - kFloorDb) / -kFloorDb, 0.0, 1.0);
    return top + height - 1 - static_cast<int>(x * (height - 1));
}

// Silence becomes minus infinity instead of a logarithm of zero; dbToY and the spectrogram clamp
// it to their lowest level.
double toDb(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

// Each column covers the frames from its own time up to the next column's. The peak is taken from
// the mono mean but the RMS from both channels, so with opposed channels the RMS can lie above the
// peak; the first loop then draws nothing.
void drawLevels(Canvas& c, const SongPass& pass, const Span& span) {
    for (int x = 0; x < c.width(); ++x) {
        const double t0 = span.seconds(x), t1 = span.seconds(x + 1);
        double peak = 0;
        for (std::size_t f = frameAt(pass, t0); f < frameAt(pass, t1); ++f)
            peak = std::max(peak, std::abs(monoAt(pass, f)));
        const int rmsY = dbToY(rmsDb(pass, t0, t1), 0, kLevelHeight);
        const int peakY = dbToY(toDb(peak), 0, kLevelHeight);
        for (int y = peakY; y < rmsY; ++y)
            c.set(x, y, {120, 120, 90});
        for (int y = rmsY; y < kLevelHeight; ++y)
            c.set(x, y, {220, 200, 120});
    }
    for (int db = -6; db > kFloorDb; db -= 6) // grid every 6 dB
        for (int x = 0; x < c.width(); x += 4)
            c.set(x, dbToY(db, 0, kLevelHeight), {90, 90, 90});
}

// Band energies by a Hann-windowed DFT at log-spaced frequencies.
void drawSpectrogram(Canvas& c, const SongPass& pass, const Span& span) {
    constexpr int kWindow = 2048, kBands = kSpectrumHeight / 2;
    const int top = kLevelHeight;
    // Per band the windowed complex exponential, computed once.
    std::vector<double> re(static_cast<std::size_t>(kBands * kWindow)), im(re.size());
    for (int b = 0; b < kBands; ++b) {
        // Band 0, the top row, is 16000 Hz, band 30 is 800 Hz and the last, band 59, about 44 Hz;
        // equal steps in height are equal ratios in pitch.
        const double f = 40.0 * std::pow(400.0, 1.0 - static_cast<double>(b) / kBands);
        const double w = 2 * kPi * f / pass.rate;
        for (int i = 0; i < kWindow; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (kWindow - 1));
            re[static_cast<std::size_t>(b * kWindow + i)] = hann * std::cos(w * i);
            im[static_cast<std::size_t>(b * kWindow + i)] = -hann * std::sin(w * i);
        }
    }
    std::vector<double> mono(kWindow);
    for (int x = 0; x < c.width(); ++x) {
        const std::size_t first = frameAt(pass, span.seconds(x));
        // Later columns start later still, so once a full window no longer fits, none will; the
        // remaining columns keep the scene background.
        if (first + kWindow > pass.stereo.size() / 2)
            break;
        for (int i = 0; i < kWindow; ++i)
            mono[static_cast<std::size_t>(i)] = monoAt(pass, first + i);
        for (int b = 0; b < kBands; ++b) {
            double sumRe = 0, sumIm = 0;
            for (int i = 0; i < kWindow; ++i) {
                sumRe += mono[static_cast<std::size_t>(i)] *
                         re[static_cast<std::size_t>(b * kWindow + i)];
                sumIm += mono[static_cast<std::size_t>(i)] *
                         im[static_cast<std::size_t>(b * kWindow + i)];
            }
            // A Hann window sums to about half its length and a sine puts half its amplitude into
            // one frequency, so dividing by a quarter of the window makes a full-scale sine read
            // about 0 dB.
            const double db = toDb(std::sqrt(sumRe * sumRe + sumIm * sumIm) / (kWindow / 4.0));
            // The top 80 dB are spread over 0..1. At -40 dB the level is 0.5 and the colour {127,
            // 63, 30}: red rises first, then green, then blue.
            const double level = std::clamp((db + 80.0) / 80.0, 0.0, 1.0);
            const Rgb colour{static_cast<std::uint8_t>(255 * level),
                             static_cast<std::uint8_t>(255 * level * level),
                             static_cast<std::uint8_t>(80 * level * level * level + 20)};
            c.set(x, top + 2 * b, colour);
            c.set(x, top + 2 * b + 1, colour);
        }
    }
}

void drawCues(Canvas& c, const SongPass& pass, const Span& span) {
    const int top = kLevelHeight + kSpectrumHeight;
    const Rgb colours[] = {{120, 220, 255}, {255, 255, 255}, {140, 255, 140}};
    // Lanes follow the order of kCueLanes, and colours must keep the same order. Each cue is a
    // mark one pixel wide and 10 high, leaving 2 pixels free above and below in its lane.
    for (std::size_t lane = 0; lane < std::size(kCueLanes); ++lane)
        for (const CueNote& n : pass.notes)
            if (n.channel == kCueLanes[lane]) {
                const int x = span.x(n.seconds);
                const int y = top + static_cast<int>(lane) * kLaneHeight;
                c.fill(x, y + 2, x + 1, y + kLaneHeight - 2, colours[lane]);
            }
}

} // namespace

bool writeWav(const std::string& path, const SongPass& pass, std::string* error) {
    const auto dataBytes = static_cast<std::uint32_t>(pass.stereo.size() * 2);
    std::string header = "RIFF";
    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the samples.
    putU32(header, 36 + dataBytes);
    header += "WAVEfmt ";
    putU32(header, 16);
    putU16(header, 1); // PCM
    putU16(header, 2);
    putU32(header, static_cast<std::uint32_t>(pass.rate));
    // Bytes per second: each frame is two samples of two bytes, which is also the block size of 4
    // written next.
    putU32(header, static_cast<std::uint32_t>(pass.rate * 4));
    putU16(header, 4);
    putU16(header, 16);
    header += "data";
    putU32(header, dataBytes);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::string data;
    data.reserve(dataBytes);
    for (std::int16_t v : pass.stereo)
        putU16(data, static_cast<std::uint16_t>(v));
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in the stream state
    // tested below.
    out.close();
    if (!out && error)
        *error = path + ": cannot write";
    return static_cast<bool>(out);
}

int peakSample(const SongPass& pass) {
    int peak = 0;
    for (std::int16_t v : pass.stereo)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

// Takes the mean over the samples of both channels, not over their mono mix. A steady 16384 in
// both gives about -6.0 dB; an empty range gives minus infinity rather than a division by zero.
double rmsDb(const SongPass& pass, double start, double end) {
    const std::size_t first = frameAt(pass, start), last = frameAt(pass, end);
    double sum = 0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i)
        sum += (pass.stereo[i] / kFullScale) * (pass.stereo[i] / kFullScale);
    const std::size_t count = 2 * (last - first);
    return toDb(count ? std::sqrt(sum / static_cast<double>(count)) : 0.0);
}

std::string formatLevelTable(const SongPass& pass) {
    std::string out = "scene  name       kind        start     end   rms (dBFS)  peak (dBFS)\n";
    char line[160];
    for (std::size_t i = 0; i < kDemoTimeline.size(); ++i) {
        const TimelineScene& s = kDemoTimeline[i];
        double peak = 0;
        for (std::size_t f = frameAt(pass, s.start); f < frameAt(pass, s.end); ++f)
            peak = std::max({peak, std::abs(pass.stereo[2 * f] / kFullScale),
                             std::abs(pass.stereo[2 * f + 1] / kFullScale)});
        std::snprintf(line, sizeof line, "%5zu  %-9s  %-9s  %6.1f  %6.1f  %10.1f  %11.1f\n", i,
                      s.name, sceneKindName(s.kind), s.start, s.end, rmsDb(pass, s.start, s.end),
                      toDb(peak));
        out += line;
    }
    std::snprintf(line, sizeof line, "song peak %d of 32767 (%.2f dBFS)\n", peakSample(pass),
                  toDb(peakSample(pass) / kFullScale));
    return out + line;
}

bool writeLevelPlot(const std::string& path, const SongPass& pass, double from, double to,
                    int pixelsPerSecond, std::string* error) {
    // from is clamped first because it is the lower bound for to; a reversed range collapses to an
    // empty one.
    from = std::clamp(from, 0.0, pass.seconds);
    to = std::clamp(to, from, pass.seconds);
    // At least 1, since Span divides by it.
    const Span span{from, std::max(1, pixelsPerSecond)};
    const int width = std::max(1, span.x(to));
    const int height =
        kLevelHeight + kSpectrumHeight + static_cast<int>(std::size(kCueLanes)) * kLaneHeight;
    Canvas canvas(width, height);
    // Painting order matters: backgrounds go first because the layers after them overwrite pixels,
    // and the scene boundaries go last so that they stay visible over everything.
    for (const TimelineScene& s : kDemoTimeline)
        canvas.fill(span.x(s.start), 0, span.x(s.end), height, sceneColour(s.kind));
    drawLevels(canvas, pass, span);
    drawSpectrogram(canvas, pass, span);
    drawCues(canvas, pass, span);
    for (const TimelineScene& s : kDemoTimeline)
        canvas.fill(span.x(s.start), 0, span.x(s.start) + 1, height, {255, 80, 80});
    return writePng(path, canvas.width(), canvas.height(), 3, canvas.pixels(), error);
}
