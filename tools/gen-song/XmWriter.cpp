// XM layout as FastTracker 2 saves it (all numbers little-endian):
//   header: "Extended Module: ", name[20], 0x1A, tracker[20], version 0x0104,
//           header size (counted from its own field), orders, restart,
//           channels, patterns, instruments, flags (bit 0 linear), speed,
//           BPM, order table[256];
//   each pattern: header size 9, packing 0, rows, packed size, packed cells;
//   each instrument: header (263 bytes with samples, 29 without), then the
//           40-byte sample headers, then each sample's delta-coded data.
#include "tools/gen-song/XmWriter.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr char kXmSignature[] = "Extended Module: ";
constexpr std::uint16_t kXmVersion = 0x0104;
// 4 bytes for this field, eight 16-bit fields and the 256-byte order table: 4 + 16 + 256.
constexpr std::uint32_t kXmHeaderSize = 276; // from the size field to the end of the order table
constexpr std::uint32_t kXmPatternHeaderSize = 9;
constexpr std::uint32_t kXmInstrumentHeaderSize = 263; // FT2 pads the header with reserved bytes
// Size field 4, name 22, type 1 and sample count 2; both kinds of instrument start with these 29
// bytes.
constexpr std::uint32_t kXmInstrumentHeaderSizeEmpty = 29;
constexpr std::uint32_t kXmSampleHeaderSize = 40;
constexpr std::uint8_t kXmSample16Bit = 0x10;
constexpr std::uint8_t kXmEnvelopeOn = 1, kXmEnvelopeSustain = 2, kXmEnvelopeLoop = 4;

// Packed cell: a leading byte with bit 7 set says which of the five fields follow.
constexpr std::uint8_t kPackFlag = 0x80, kPackNote = 0x01, kPackInstrument = 0x02,
                       kPackVolume = 0x04, kPackEffect = 0x08, kPackParam = 0x10;

// Growing byte buffer. Values are split by shifting, so the output is little-endian whatever the
// host's byte order.
class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // Fixed-width text field: truncated, padded with zeros.
    void text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    std::size_t size() const { return bytes.size(); }
    // Overwrites two bytes that were already appended; the offset comes from size() taken before
    // the placeholder was written.
    void patchU16(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Moves the buffer out, so this is the last call on a writer.
    std::vector<std::uint8_t> take() { return std::move(bytes); }

private:
    std::vector<std::uint8_t> bytes;
};

void require(bool ok, const std::string& what) {
    if (!ok)
        throw std::invalid_argument("XM: " + what);
}

// A negative sustain or loop index means the feature is unused and passes, as only the upper bound
// is tested. For an empty envelope n is 0, so only negative indices pass.
void checkEnvelope(const XmEnvelope& e, const std::string& where) {
    const int n = static_cast<int>(e.points.size());
    require(n <= kXmMaxEnvelopePoints, where + " has more than 12 points");
    for (const auto& p : e.points)
        require(p.value <= 64, where + " value above 64");
    for (int i = 1; i < n; ++i)
        require(e.points[i].tick > e.points[i - 1].tick, where + " ticks must increase");
    require(e.sustain < n, where + " sustain point outside the envelope");
    require(e.loopStart < n && e.loopEnd < n && e.loopStart <= e.loopEnd,
            where + " loop outside the envelope");
}

// Runs before anything is written, because the write functions narrow counts and indices to 8 or
// 16 bits and rely on these limits.
void checkModule(const XmModule& m) {
    require(m.channels >= 1 && m.channels <= kXmMaxChannels, "channels must be 1..32");
    require(m.speed >= 1 && m.speed <= 31, "speed must be 1..31");
    require(m.bpm >= 32 && m.bpm <= 255, "BPM must be 32..255");
    require(!m.orders.empty() && m.orders.size() <= kXmMaxOrders, "orders must be 1..256");
    require(m.restartPosition >= 0 && m.restartPosition < static_cast<int>(m.orders.size()),
            "restart position outside the order table");
    // Orders are stored as single bytes, so they can reach no more than 256 patterns.
    require(!m.patterns.empty() && m.patterns.size() <= 256, "patterns must be 1..256");
    for (auto o : m.orders)
        require(o < m.patterns.size(), "order names a missing pattern");
    for (const auto& p : m.patterns) {
        require(p.rows() >= 1 && p.rows() <= kXmMaxRows, "pattern rows must be 1..256");
        // Cells are stored without coordinates and a reader counts them off by the module's
        // channel count; a different width would shift the cells of later rows.
        require(p.channels() == m.channels, "pattern channel count differs from the module's");
        for (int r = 0; r < p.rows(); ++r)
            for (int c = 0; c < p.channels(); ++c) {
                const XmCell& cell = p.at(r, c);
                require(cell.note <= kXmKeyOff, "note above key off");
                // Instrument numbers start at 1 and 0 means none, so a number equal to the count
                // is still valid.
                require(cell.instrument <= m.instruments.size(), "cell names a missing instrument");
            }
    }
    require(m.instruments.size() <= kXmMaxInstruments, "more than 128 instruments");
    for (const auto& ins : m.instruments) {
        require(ins.samples.size() <= kXmMaxSamplesPerInstrument,
                "instrument " + ins.name + " has more than 16 samples");
        for (auto s : ins.sampleForNote)
            require(ins.samples.empty() || s < ins.samples.size(),
                    "instrument " + ins.name + " maps a note to a missing sample");
        checkEnvelope(ins.volumeEnvelope, ins.name + " volume envelope");
        checkEnvelope(ins.panningEnvelope, ins.name + " panning envelope");
        for (const auto& s : ins.samples) {
            // Lengths are written in bytes, twice this count, and this limit keeps the doubled
            // value within 31 bits.
            require(s.data.size() <= 0x7FFFFFFF / 2, "sample " + s.name + " too long");
            require(s.volume <= 64, "sample " + s.name + " volume above 64");
            // The start is tested first so that the subtraction cannot wrap; adding start and
            // length instead could overflow and let a bad loop pass.
            if (s.loop != XmLoop::None)
                require(s.loopLength > 0 && s.loopStart <= s.data.size() &&
                            s.loopLength <= s.data.size() - s.loopStart,
                        "sample " + s.name + " loop outside the data");
        }
    }
}

void writeHeader(ByteWriter& w, const XmModule& m) {
    // sizeof counts the terminating zero, which does not belong in the file.
    w.text(kXmSignature, sizeof kXmSignature - 1);
    w.text(m.name, 20);
    w.u8(0x1A);
    w.text(m.tracker, 20);
    w.u16(kXmVersion);
    w.u32(kXmHeaderSize);
    w.u16(static_cast<std::uint16_t>(m.orders.size()));
    w.u16(static_cast<std::uint16_t>(m.restartPosition));
    w.u16(static_cast<std::uint16_t>(m.channels));
    w.u16(static_cast<std::uint16_t>(m.patterns.size()));
    w.u16(static_cast<std::uint16_t>(m.instruments.size()));
    w.u16(m.linearFrequencies ? 1 : 0);
    w.u16(static_cast<std::uint16_t>(m.speed));
    w.u16(static_cast<std::uint16_t>(m.bpm));
    // The table has a fixed size; unused entries are zero and the order count written earlier
    // tells how many are valid.
    for (std::size_t i = 0; i < kXmMaxOrders; ++i)
        w.u8(i < m.orders.size() ? m.orders[i] : 0);
}

void writeCell(ByteWriter& w, const XmCell& c) {
    // A zero field counts as absent and is left out. An empty cell becomes the single byte 0x80,
    // and a cell with only note and instrument becomes 0x83 plus two bytes.
    std::uint8_t mask = (c.note ? kPackNote : 0) | (c.instrument ? kPackInstrument : 0) |
                        (c.volume ? kPackVolume : 0) | (c.effect ? kPackEffect : 0) |
                        (c.param ? kPackParam : 0);
    // The unpacked form has no mask byte, so a reader recognises it by bit 7 being clear in the
    // note. The key-off limit in checkModule keeps it clear.
    if (mask == (kPackNote | kPackInstrument | kPackVolume | kPackEffect | kPackParam)) {
        // All five present: the unpacked form is a byte shorter.
        for (auto v : {c.note, c.instrument, c.volume, c.effect, c.param})
            w.u8(v);
        return;
    }
    w.u8(kPackFlag | mask);
    if (c.note)
        w.u8(c.note);
    if (c.instrument)
        w.u8(c.instrument);
    if (c.volume)
        w.u8(c.volume);
    if (c.effect)
        w.u8(c.effect);
    if (c.param)
        w.u8(c.param);
}

void writePattern(ByteWriter& w, const XmPattern& p) {
    w.u32(kXmPatternHeaderSize);
    w.u8(0);
    w.u16(static_cast<std::uint16_t>(p.rows()));
    // The packed size is known only once the cells are written, so a zero holds its place and is
    // patched afterwards.
    const std::size_t sizeField = w.size();
    w.u16(0);
    const std::size_t start = w.size();
    for (int r = 0; r < p.rows(); ++r)
        for (int c = 0; c < p.channels(); ++c)
            writeCell(w, p.at(r, c));
    const std::size_t packed = w.size() - start;
    // A cell takes one to five bytes, so even 256 rows of 32 channels need at most 40960.
    require(packed <= 0xFFFF, "packed pattern larger than 65535 bytes");
    w.patchU16(sizeField, static_cast<std::uint16_t>(packed));
}

void writeEnvelopePoints(ByteWriter& w, const XmEnvelope& e) {
    // Writes all 12 slots of tick and value whatever the number of points, as later fields sit at
    // fixed offsets. The real number of points is written separately.
    for (int i = 0; i < kXmMaxEnvelopePoints; ++i) {
        const bool has = i < static_cast<int>(e.points.size());
        w.u16(has ? e.points[i].tick : 0);
        w.u16(has ? e.points[i].value : 0);
    }
}

// An envelope without points is switched off entirely. One with a sustain point but no loop gives
// 1 + 2 = 3.
std::uint8_t envelopeType(const XmEnvelope& e) {
    if (e.points.empty())
        return 0;
    return static_cast<std::uint8_t>(kXmEnvelopeOn | (e.sustain >= 0 ? kXmEnvelopeSustain : 0) |
                                     (e.loopStart >= 0 ? kXmEnvelopeLoop : 0));
}

// An unused index is stored as 0, which is also a valid point; the flag bits from envelopeType
// tell the two apart.
std::uint8_t pointIndex(int i) {
    return static_cast<std::uint8_t>(i < 0 ? 0 : i);
}

void writeSampleHeader(ByteWriter& w, const XmSample& s) {
    const bool looped = s.loop != XmLoop::None;
    // The file counts bytes while XmSample counts 16-bit values: 1000 values looping from 600 for
    // 400 are written as 2000, 1200 and 800.
    w.u32(static_cast<std::uint32_t>(s.data.size() * 2));
    w.u32(looped ? s.loopStart * 2 : 0);
    w.u32(looped ? s.loopLength * 2 : 0);
    w.u8(s.volume);
    w.u8(static_cast<std::uint8_t>(s.finetune));
    // The enum value goes into the file as it is, so the numbering of XmLoop must match the
    // format's loop codes.
    w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(s.loop) | kXmSample16Bit));
    w.u8(s.panning);
    w.u8(static_cast<std::uint8_t>(s.relativeNote));
    w.u8(0);
    w.text(s.name, 22);
}

// Samples are stored as the difference to the previous value (wrapping).
void writeSampleData(ByteWriter& w, const XmSample& s) {
    // Each sample starts again from 0. The values 100, 98 are stored as 100, 65534; adding modulo
    // 65536 restores them exactly, even across a jump from -32768 to 32767.
    std::uint16_t previous = 0;
    for (auto v : s.data) {
        const auto value = static_cast<std::uint16_t>(v);
        w.u16(static_cast<std::uint16_t>(value - previous));
        previous = value;
    }
}

void writeInstrument(ByteWriter& w, const XmInstrument& ins) {
    const bool hasSamples = !ins.samples.empty();
    w.u32(hasSamples ? kXmInstrumentHeaderSize : kXmInstrumentHeaderSizeEmpty);
    w.text(ins.name, 22);
    w.u8(0);
    w.u16(static_cast<std::uint16_t>(ins.samples.size()));
    if (!hasSamples)
        return;
    // Marks the end of the 29 bytes common to both header forms; the padding further down is
    // measured from here.
    const std::size_t start = w.size();
    w.u32(kXmSampleHeaderSize);
    for (auto s : ins.sampleForNote)
        w.u8(s);
    writeEnvelopePoints(w, ins.volumeEnvelope);
    writeEnvelopePoints(w, ins.panningEnvelope);
    const XmEnvelope& v = ins.volumeEnvelope;
    const XmEnvelope& p = ins.panningEnvelope;
    w.u8(static_cast<std::uint8_t>(v.points.size()));
    w.u8(static_cast<std::uint8_t>(p.points.size()));
    // The format wants the three volume indices before the three panning ones.
    for (int i : {v.sustain, v.loopStart, v.loopEnd, p.sustain, p.loopStart, p.loopEnd})
        w.u8(pointIndex(i));
    w.u8(envelopeType(v));
    w.u8(envelopeType(p));
    w.u8(ins.vibratoType);
    w.u8(ins.vibratoSweep);
    w.u8(ins.vibratoDepth);
    w.u8(ins.vibratoRate);
    w.u16(ins.fadeout);
    // Fills the header up to its declared 263 bytes. With a 96-entry note map, 212 bytes have been
    // written since start, leaving 22 zeros. Fields added above reduce the padding and must not
    // exceed the 234 available, or the unsigned subtraction wraps.
    w.zeros(kXmInstrumentHeaderSize - kXmInstrumentHeaderSizeEmpty - (w.size() - start));
    // All headers come before any data, because a reader takes the data lengths from them; the two
    // loops cannot be merged.
    for (const auto& s : ins.samples)
        writeSampleHeader(w, s);
    for (const auto& s : ins.samples)
        writeSampleData(w, s);
}

} // namespace

// Negative sizes allocate no cells but stay recorded as given, so index() rejects every access and
// checkModule rejects the pattern.
XmPattern::XmPattern(int rows, int channels)
    : rowCount(rows), channelCount(channels),
      cells(static_cast<std::size_t>(std::max(rows, 0) * std::max(channels, 0))) {}

std::size_t XmPattern::index(int row, int channel) const {
    // Row and channel are tested separately because a channel that is too large could still land
    // inside the vector: in 8 channels, row 0 channel 9 would reach row 1 channel 1.
    if (row < 0 || row >= rowCount || channel < 0 || channel >= channelCount)
        throw std::out_of_range("XM pattern cell outside the pattern");
    return static_cast<std::size_t>(row * channelCount + channel);
}

XmCell& XmPattern::at(int row, int channel) {
    return cells[index(row, channel)];
}

const XmCell& XmPattern::at(int row, int channel) const {
    return cells[index(row, channel)];
}

std::vector<std::uint8_t> writeXm(const XmModule& module) {
    // Throws std::invalid_argument on a bad module, before any output exists. The parts then
    // follow in file order, since the format holds no offsets to find them by.
    checkModule(module);
    ByteWriter w;
    writeHeader(w, module);
    for (const auto& p : module.patterns)
        writePattern(w, p);
    for (const auto& ins : module.instruments)
        writeInstrument(w, ins);
    return w.take();
}
