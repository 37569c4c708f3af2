// The RAR 2.0 decoder: LZ77 over a 1 MiB window with Huffman-coded symbols,
// plus the audio mode that codes up to four interleaved channels as errors of
// an adaptive predictor. It follows the format exactly; the CRC32 of every
// extracted entry decides. Speed comes from runs of symbols decoded under
// bounds fixed at the start of the run, so that they act as the main loop
// would symbol by symbol: codes of up to 12 bits found with one look-up, a
// 64-bit bit buffer, matches copied in 8- or 16-byte steps, and audio decoded
// a whole block of rounds at a time where the channels' blocks start together.
//
// Every write is bounded by the window and the output block, whatever the
// headers claim: the bit readers (rar_peek16 and the runs' RunBits) are the
// only code that touches packed bytes, and past the end of the data they hold
// they get zero bits.
#include "demo_engine/io/rarextract_state.h"

#include "demo_engine/io/rar20decodeloop.h"
#include "demo_engine/io/rar20format.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rarextract {
namespace {

using namespace rarformat;

constexpr std::uint32_t kWindowMask = kWindowSize - 1;

// Packed bytes are read 64 KiB at a time: every refill ends a run of symbols,
// and an audio run goes back to whole blocks only at the next block's start.
constexpr std::uint32_t kInputSize = 65536;
// Format note: a refill keeps the last 32 bytes of the buffer, so the three
// bytes of look-ahead at the old end stay valid; the refill points leave room
// for the longest element read after each check.
constexpr std::uint32_t kInputCarry = 32;
constexpr std::uint32_t kInputCarryStart = kInputSize - kInputCarry;
// Before every symbol (up to 51 bits), before a table header and its level
// lengths (80 bits), before one level symbol with its field (22 bits).
constexpr std::uint32_t kRefillInLoop = kInputSize - 30;
constexpr std::uint32_t kRefillAtTables = kInputSize - 25;
constexpr std::uint32_t kRefillInTables = kInputSize - 5;

constexpr std::uint32_t kOldLengthsSize = kMaxChannels * kAudioSymbols;

// Format note: flushing when the write position comes within 270 bytes of
// unflushed data keeps the longest match (260 bytes) from overwriting bytes
// that have not been copied out yet.
constexpr std::uint32_t kFlushMargin = 270;
static_assert(kFlushMargin > kMaxMatchLength);

// A code of up to kQuickBits bits is found with one look-up: entry p holds the
// length (0 for a longer code, found by searching the limits) and the symbol
// that the limit search gives for every code starting with p, flagged when it
// is below 256: one test then tells a run that the code is short and a literal
// or a plain sample.
constexpr std::uint32_t kQuickBits = 12;
static_assert(kQuickBits < 16);

// LZ and level tables keep the length in the entry's top four bits.
struct HighLengthEntries {
    static constexpr std::uint32_t kByteFlag = 0x0800;
    static constexpr std::uint32_t kLengthShift = 12;
    static_assert(kMainSymbols < kByteFlag);
    static std::uint32_t lengthOf(std::uint32_t entry) { return entry >> kLengthShift; }
    static std::uint32_t symbolOf(std::uint32_t entry) { return entry & (kByteFlag - 1); }
    static std::uint16_t entry(std::uint32_t symbol, std::uint32_t length, std::uint32_t flag) {
        return static_cast<std::uint16_t>(symbol | flag | length << kLengthShift);
    }
};

// Audio tables keep it in the low six bits (four for the length, two clear),
// which are all that a shift of a 64-bit word reads of its count on x86:
// shifting the bit buffer by the whole entry takes no step to pick the length
// out, and a sample's code is the bit reader's longest chain of steps.
struct LowLengthEntries {
    static constexpr std::uint32_t kByteFlag = 0x0040;
    static constexpr std::uint32_t kSymbolShift = 7;
    static_assert(kAudioSymbols <= 1u << (16 - kSymbolShift));
    static std::uint32_t lengthOf(std::uint32_t entry) { return entry & (kByteFlag - 1); }
    static std::uint32_t symbolOf(std::uint32_t entry) { return entry >> kSymbolShift; }
    static std::uint16_t entry(std::uint32_t symbol, std::uint32_t length, std::uint32_t flag) {
        return static_cast<std::uint16_t>(symbol << kSymbolShift | flag | length);
    }
};

template <typename Entries> struct DecodeTable {
    std::uint32_t symbolCount = 0;
    std::array<std::uint32_t, 16> limits{};
    std::array<std::uint32_t, 16> firstIndex{};
    std::array<std::uint16_t, kMainSymbols> symbols{};
    std::array<std::uint16_t, 1u << kQuickBits> quick{};
};

struct Decoded {
    std::uint32_t symbol;
    std::uint32_t length;
};

// Format note: every 32 samples a channel's weights adapt to the smallest of
// 11 error sums over those samples. A sum depends on nothing but the samples,
// so the channel keeps its block of samples and sums them when it adapts, in
// loops over small arrays that compile to vector code. Every term fits 16 bits:
// errors are signed bytes times 8, the predictor inputs differences of signed
// bytes, so no term reaches 1280 and no sum of 32 reaches 65536.
constexpr std::uint32_t kAdaptInterval = 32;
constexpr std::uint32_t kPredictorInputs = 5; // the four deltas and the cross delta
using SampleRow = std::array<std::int16_t, kAdaptInterval>;

using Weights = std::array<std::int32_t, kPredictorInputs>;

// What every sample of a channel reads besides its block; an audio run keeps
// it in locals. Only prevByte modulo 256 matters.
struct Predictor {
    Weights weights{};
    std::int32_t prevDelta = 0;
    std::uint32_t sampleCount = 0;
    std::int32_t prevByte = 0;
};

// The block so far: each sample's coded delta (its error is 8 times that as a
// signed byte), the channel's last delta and the cross delta, all 16 bits wide,
// so that a sample's places lie at the same offset in each. The other predictor
// inputs are differences of last deltas (one, two and three samples back), so
// the last deltas reach kDeltaCarry samples before the block; they are zero
// before the channel's first sample.
constexpr std::uint32_t kDeltaCarry = 3;
struct SampleBlock {
    SampleRow codes{};
    std::array<std::int16_t, kDeltaCarry + kAdaptInterval> lastDeltas{};
    SampleRow cross{};
};

struct AudioChannel {
    Predictor predictor;
    SampleBlock block;
};

// The next bit of the input: byte inPos, bit inBit of it (0 = the highest).
// Runs of symbols keep a copy in a local and store it back when they end.
struct BitCursor {
    std::uint32_t inPos = 0;
    std::uint32_t inBit = 0;
};

// Format note: a run's steps start at or before inTop, and RunBits loads eight
// bytes at most eight past the byte of the next bit, so no load reaches
// inTop + 16; those bytes are kept zero, the value the bit reader gives past
// the end of the data.
constexpr std::uint32_t kInputPad = 16;

// The longest fields after a symbol's code: those of a long match (length
// bits, the distance's code and its bits).
// (std::max_element: the browser build's library has no std::ranges::max.)
constexpr std::uint32_t kMaxFieldBits =
    *std::max_element(kLengthExtra.begin(), kLengthExtra.end()) + kMaxCodeLength +
    *std::max_element(kDistExtra.begin(), kDistExtra.end());
static_assert(kMaxCodeLength + kMaxFieldBits == 51);

struct UnpackState {
    std::uint8_t* window = nullptr;
    std::uint32_t writePos = 0;
    std::uint32_t flushPos = 0;
    std::int64_t remaining = 0;
    // Bytes at this index of the window and above are zero: they have not been
    // written since the window was last cleared.
    std::uint32_t cleanFrom = 0;

    std::array<std::uint8_t, kInputSize + kInputPad> input{};
    BitCursor bits;
    std::uint32_t inTop = 0;

    DecodeTable<HighLengthEntries> levelCodes;
    DecodeTable<HighLengthEntries> mainCodes;
    DecodeTable<HighLengthEntries> distCodes;
    DecodeTable<HighLengthEntries> lengthCodes;
    std::array<DecodeTable<LowLengthEntries>, kMaxChannels> audioCodes;
    std::array<std::uint8_t, kOldLengthsSize> oldLengths{};

    std::array<std::uint32_t, 4> recentDist{};
    std::uint32_t recentIndex = 0;
    std::uint32_t prevLength = 0;
    std::uint32_t prevDist = 0;

    bool audioMode = false;
    std::uint32_t channelCount = 1;
    std::uint32_t channel = 0;
    std::int32_t crossDelta = 0;
    std::array<AudioChannel, kMaxChannels> channels{};
};

thread_local UnpackState unpack;

std::uint32_t readBe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

std::uint64_t readBe64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return __builtin_bswap64(value);
}

// ---- Bit input ----------------------------------------------------------------------

// The one place that touches packed bytes: past the bytes held it yields zeros.
std::uint32_t inputByte(std::uint32_t index) {
    return index < unpack.inTop ? unpack.input[index] : 0;
}

inline std::uint32_t rar_peek16(const BitCursor& at = unpack.bits) {
    const std::uint32_t pos = at.inPos;
    // Four bytes in one big-endian load where they are all held; the fourth is shifted out.
    const std::uint32_t bits =
        pos + 3 < unpack.inTop
            ? readBe32(unpack.input.data() + pos)
            : inputByte(pos) << 24 | inputByte(pos + 1) << 16 | inputByte(pos + 2) << 8;
    return (bits >> (16 - at.inBit)) & 0xFFFF;
}

void rar_skip_bits(std::uint32_t count, BitCursor& at = unpack.bits) {
    at.inBit += count;
    at.inPos += at.inBit / 8;
    at.inBit %= 8;
}

std::uint32_t rar_read_bits(std::uint32_t count) {
    const std::uint32_t value = rar_peek16() >> (16 - count);
    rar_skip_bits(count);
    return value;
}

// True once the decoder has used bits beyond the end of the packed data.
bool rar_input_overrun() {
    return unpack.bits.inPos > unpack.inTop ||
           (unpack.bits.inPos == unpack.inTop && unpack.bits.inBit > 0);
}

void clearInputPad() {
    std::memset(unpack.input.data() + unpack.inTop, 0, kInputPad);
}

void rar_fill_input(bool first) {
    if (first) {
        unpack.inTop = rar_read_packed(unpack.input.data(), kInputSize);
        unpack.bits.inPos = 0;
        clearInputPad();
        return;
    }
    // Called only past kInputCarryStart, so the next bit lies in the carried bytes.
    const std::uint32_t carried =
        unpack.inTop > kInputCarryStart ? unpack.inTop - kInputCarryStart : 0;
    std::memmove(unpack.input.data(), unpack.input.data() + kInputCarryStart, kInputCarry);
    unpack.bits.inPos -= kInputCarryStart;
    // A buffer that was not full held the end of the packed data already.
    if (unpack.inTop == kInputSize)
        unpack.inTop =
            kInputCarry + rar_read_packed(unpack.input.data() + kInputCarry, kInputCarryStart);
    else
        unpack.inTop = carried;
    clearInputPad();
}

// ---- Huffman tables ---------------------------------------------------------------------

// The code length of a left-aligned 16-bit look-ahead: the smallest n from 1
// to 14 with bits < limits[n], else 15.
template <typename Entries>
std::uint32_t codeLength(const DecodeTable<Entries>& table, std::uint32_t bits,
                         std::uint32_t from) {
    std::uint32_t length = from;
    while (length < kMaxCodeLength && bits >= table.limits[length])
        ++length;
    return length;
}

template <typename Entries>
std::uint32_t symbolAt(const DecodeTable<Entries>& table, std::uint32_t bits,
                       std::uint32_t length) {
    std::uint32_t index =
        table.firstIndex[length] + ((bits - table.limits[length - 1]) >> (16 - length));
    // Format note: a code past the symbols in use (a damaged table) decodes as
    // the first symbol instead of reading beyond the table.
    if (index >= table.symbolCount)
        index = 0;
    return table.symbols[index];
}

// The first prefix of kQuickBits bits whose look-ahead reaches the limit; a
// limit of 0xFFFF lies above every look-ahead (whose lowest bit is clear).
std::uint32_t quickPrefixAt(std::uint32_t limit) {
    return limit >= 0xFFFF ? 1u << kQuickBits : limit >> (16 - kQuickBits);
}

// The entries of one code: a power of two of them, but for the last code of
// a damaged table. Eight per store where the code is short (they cover most of
// the table), one store of two or four where it is long.
[[gnu::always_inline]] inline void fillQuick(std::uint16_t* entries, std::uint32_t count,
                                             std::uint16_t entry) {
    switch (count) {
    case 1:
        *entries = entry;
        return;
    case 2: {
        const std::uint32_t pair = entry * 0x00010001u;
        std::memcpy(entries, &pair, sizeof pair);
        return;
    }
    case 4: {
        const std::uint64_t four = entry * 0x0001000100010001u;
        std::memcpy(entries, &four, sizeof four);
        return;
    }
    default:
        break;
    }
    constexpr std::uint32_t kChunk = 8;
    std::array<std::uint16_t, kChunk> chunk;
    chunk.fill(entry);
    std::uint32_t i = 0;
    for (; i + kChunk <= count; i += kChunk)
        std::memcpy(entries + i, chunk.data(), sizeof chunk);
    std::fill(entries + i, entries + count, entry);
}

// Format note: every limit up to kQuickBits is a multiple of 2^(16 - kQuickBits)
// (or 0xFFFF), so the first kQuickBits bits decide both the length and the
// symbol of such a short code: the prefixes from limits[n-1] up to limits[n]
// have length n, and each symbol index of that length covers 2^(kQuickBits - n)
// of them in turn, as the limit search and symbolAt give them.
template <typename Entries> void buildQuickTable(DecodeTable<Entries>& table) {
    std::uint32_t prefix = 0;
    for (std::uint32_t length = 1; length <= kQuickBits; ++length) {
        const std::uint32_t end = quickPrefixAt(table.limits[length]);
        const std::uint32_t step = 1u << (kQuickBits - length);
        for (std::uint32_t index = table.firstIndex[length]; prefix < end; ++index) {
            const std::uint32_t symbol = table.symbols[index < table.symbolCount ? index : 0];
            const std::uint32_t count = std::min(step, end - prefix);
            const std::uint32_t flag = symbol < 256 ? Entries::kByteFlag : 0;
            fillQuick(table.quick.data() + prefix, count, Entries::entry(symbol, length, flag));
            prefix += count;
        }
    }
    std::fill(table.quick.begin() + prefix, table.quick.end(), 0);
}

template <typename Entries>
void rar_build_decode_table(const std::uint8_t* lengths, DecodeTable<Entries>& table,
                            std::uint32_t count) {
    std::array<std::uint32_t, 16> lengthCount{};
    for (std::uint32_t i = 0; i < count; ++i)
        ++lengthCount[lengths[i] & 0x0F];
    lengthCount[0] = 0;
    table.limits[0] = 0;
    table.firstIndex[0] = 0;
    std::uint32_t codes = 0;
    for (std::uint32_t n = 1; n <= kMaxCodeLength; ++n) {
        codes = 2 * (codes + lengthCount[n]);
        table.limits[n] = std::min<std::uint32_t>(codes << (kMaxCodeLength - n), 0xFFFF);
        table.firstIndex[n] = table.firstIndex[n - 1] + lengthCount[n - 1];
    }
    // Unused places decode as symbol 0, never as a leftover of an earlier table.
    table.symbols.fill(0);
    std::array<std::uint32_t, 16> nextPlace = table.firstIndex;
    for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
        const std::uint32_t length = lengths[symbol] & 0x0F;
        if (length != 0)
            table.symbols[nextPlace[length]++] = symbol;
    }
    table.symbolCount = count;
    buildQuickTable(table);
}

// The symbol and code length of a 16-bit look-ahead.
template <typename Entries>
inline Decoded lookUp(const DecodeTable<Entries>& table, std::uint32_t lookAhead) {
    const std::uint32_t bits = lookAhead & 0xFFFE;
    const std::uint32_t quick = table.quick[bits >> (16 - kQuickBits)];
    if (Entries::lengthOf(quick) != 0)
        return {Entries::symbolOf(quick), Entries::lengthOf(quick)};
    const std::uint32_t length = codeLength(table, bits, kQuickBits + 1);
    return {symbolAt(table, bits, length), length};
}

template <typename Entries>
inline std::uint32_t rar_decode_symbol(const DecodeTable<Entries>& table,
                                       BitCursor& at = unpack.bits) {
    const Decoded decoded = lookUp(table, rar_peek16(at));
    rar_skip_bits(decoded.length, at);
    return decoded.symbol;
}

// The bits of a run of symbols (or of a table's code lengths) in a 64-bit
// buffer, most significant first; a refill gives at least 56 bits without a
// branch, and a step (a symbol with its fields) takes at most 51, the fields
// after the symbol's code at most kMaxFieldBits. Its loads start at most eight
// bytes past the byte of the next bit, which the pad covers.
class RunBits {
public:
    explicit RunBits(const BitCursor& at) : next(unpack.input.data() + at.inPos) {
        refill();
        take(at.inBit);
    }

    void refill() {
        buffer |= readBe64(next) >> buffered;
        next += (63 - buffered) >> 3;
        buffered |= 56;
    }
    // Before a level symbol and its field, which take at most 22 bits.
    void readyElement() { refill(); }
    // Refills only when fewer than `bits` are buffered: a step that takes a
    // single code then goes without the load on its path most of the time.
    void refillFor(std::uint32_t bits) {
        if (buffered < bits)
            refill();
    }
    // The quick-table entry of the next code.
    template <typename Entries> std::uint32_t quickEntry(const DecodeTable<Entries>& table) const {
        return table.quick[buffer >> (64 - kQuickBits)];
    }
    template <typename Entries> std::uint32_t symbol(const DecodeTable<Entries>& table) {
        const std::uint32_t quick = quickEntry(table);
        const Decoded decoded = Entries::lengthOf(quick) != 0
                                    ? Decoded{Entries::symbolOf(quick), Entries::lengthOf(quick)}
                                    : lookUp(table, static_cast<std::uint32_t>(buffer >> 48));
        take(decoded.length);
        return decoded.symbol;
    }
    std::uint32_t read(std::uint32_t count) {
        if (count == 0)
            return 0;
        const auto value = static_cast<std::uint32_t>(buffer >> (64 - count));
        take(count);
        return value;
    }
    // The bits from the next one up to byte `end`; 0 once the next bit is there or beyond.
    std::uint32_t bitsBefore(std::uint32_t end) const {
        return end * 8 > position() ? end * 8 - position() : 0;
    }
    BitCursor cursor() const { return {position() >> 3, position() & 7}; }
    void take(std::uint32_t count) {
        buffer <<= count;
        buffered -= count;
    }

private:
    std::uint32_t position() const {
        return static_cast<std::uint32_t>(next - unpack.input.data()) * 8 - buffered;
    }

    const std::uint8_t* next;
    std::uint64_t buffer = 0;
    std::uint32_t buffered = 0;
};

// The code lengths of a table read, with the bits of `bits`: before each
// element, bits.readyElement() readies a level symbol and its field.
template <typename Bits>
void readCodeLengths(Bits& bits, std::array<std::uint8_t, kOldLengthsSize>& lengths,
                     std::uint32_t tableSize) {
    for (std::uint32_t i = 0; i < tableSize;) {
        bits.readyElement();
        const std::uint32_t symbol = bits.symbol(unpack.levelCodes);
        if (symbol < kLevelRepeat) {
            lengths[i] = static_cast<std::uint8_t>((symbol + unpack.oldLengths[i]) & 0x0F);
            ++i;
            continue;
        }
        std::uint32_t run = 0;
        std::uint8_t value = 0;
        if (symbol == kLevelRepeat) {
            run = 3 + bits.read(2);
            value = i > 0 ? lengths[i - 1] : 0; // nothing to repeat at the start: 0
        } else if (symbol == kLevelZeros) {
            run = 3 + bits.read(3);
        } else { // kLevelLongZeros
            run = 11 + bits.read(7);
        }
        for (; run > 0 && i < tableSize; --run)
            lengths[i++] = value;
    }
}

// The main loop's bit input, refilled where a level symbol may need it.
struct MainBits {
    void readyElement() {
        if (unpack.bits.inPos > kRefillInTables)
            rar_fill_input(false);
    }
    template <typename Entries> std::uint32_t symbol(const DecodeTable<Entries>& table) {
        return rar_decode_symbol(table);
    }
    std::uint32_t read(std::uint32_t count) { return rar_read_bits(count); }
};

// Whether the lengths of a table of `tableSize` can be read without a refill
// and within the packed data however they are coded: each element takes at
// most a code and a 7-bit field, and a run's buffer reads eight bytes ahead.
bool lengthsFitInBuffer(std::uint32_t tableSize) {
    constexpr std::uint32_t kMaxElementBits = kMaxCodeLength + 7;
    const std::uint32_t end = unpack.bits.inPos + (tableSize * kMaxElementBits + 7) / 8 + 8;
    return end <= kRefillInTables && end <= unpack.inTop;
}

void rar_read_code_tables() {
    if (unpack.bits.inPos > kRefillAtTables)
        rar_fill_input(false);
    const std::uint32_t head = rar_peek16();
    unpack.audioMode = (head & 0x8000) != 0;
    // Format note: with bit 14 set the new lengths are coded as differences
    // (mod 16) from the previous table's; with it clear the previous count as 0.
    if ((head & 0x4000) == 0)
        unpack.oldLengths.fill(0);
    rar_skip_bits(2);
    std::uint32_t tableSize = kLzTableSize;
    if (unpack.audioMode) {
        unpack.channelCount = ((head >> 12) & 3) + 1;
        if (unpack.channel >= unpack.channelCount)
            unpack.channel = 0;
        rar_skip_bits(2);
        tableSize = unpack.channelCount * kAudioSymbols;
    }

    std::array<std::uint8_t, kLevelSymbols> levelLengths{};
    for (auto& length : levelLengths)
        length = static_cast<std::uint8_t>(rar_read_bits(4));
    rar_build_decode_table(levelLengths.data(), unpack.levelCodes, kLevelSymbols);

    // Lengths past the table size are 0 after every read.
    std::array<std::uint8_t, kOldLengthsSize> lengths{};
    if (lengthsFitInBuffer(tableSize)) {
        RunBits bits(unpack.bits);
        readCodeLengths(bits, lengths, tableSize);
        unpack.bits = bits.cursor();
    } else {
        MainBits bits;
        readCodeLengths(bits, lengths, tableSize);
    }

    if (unpack.audioMode) {
        for (std::uint32_t c = 0; c < unpack.channelCount; ++c)
            rar_build_decode_table(lengths.data() + c * kAudioSymbols, unpack.audioCodes[c],
                                   kAudioSymbols);
    } else {
        rar_build_decode_table(lengths.data(), unpack.mainCodes, kMainSymbols);
        rar_build_decode_table(lengths.data() + kDistOffset, unpack.distCodes, kDistSymbols);
        rar_build_decode_table(lengths.data() + kLengthOffset, unpack.lengthCodes, kLengthSymbols);
    }
    unpack.oldLengths = lengths;
}

// ---- Window and output ----------------------------------------------------------------

void rar_flush_window() {
    // Every byte written since the last flush lies from flushPos to writePos.
    unpack.cleanFrom = unpack.writePos < unpack.flushPos
                           ? kWindowSize
                           : std::max(unpack.cleanFrom, unpack.writePos);
    if (!reader.wanted) {
        unpack.flushPos = unpack.writePos;
        return;
    }
    // writePos may equal the window size here after a byte at the last index.
    const bool wraps = unpack.writePos < unpack.flushPos;
    const std::uint32_t firstEnd = wraps ? kWindowSize : unpack.writePos;
    const std::uint32_t firstLength = firstEnd - unpack.flushPos;
    const std::uint32_t secondLength = wraps ? unpack.writePos : 0;
    const std::uint64_t total = std::uint64_t{firstLength} + secondLength;
    if (reader.outputCount + total > reader.header.unpSize) {
        rar_log("Fatal! Buffer overrun during decompression!");
        unpack.remaining = -1;
    } else {
        std::uint8_t* target = reader.output.get() + reader.outputCount;
        std::memcpy(target, unpack.window + unpack.flushPos, firstLength);
        std::memcpy(target + firstLength, unpack.window, secondLength);
        reader.outputCount += static_cast<std::uint32_t>(total);
    }
    unpack.flushPos = unpack.writePos;
}

// ---- Audio predictor -----------------------------------------------------------------------

std::int32_t asSigned8(std::int32_t value) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// Eight samples of a block row side by side, or sixteen. GCC and Clang compile
// the arithmetic on these to vector instructions where the target has them,
// and to plain code elsewhere.
using Lanes = std::int16_t __attribute__((vector_size(16)));
using WideLanes = std::int16_t __attribute__((vector_size(32)));
using SumLanes = std::uint16_t __attribute__((vector_size(16)));
using KeyLanes = std::int32_t __attribute__((vector_size(16)));
static_assert(kAdaptInterval % (sizeof(WideLanes) / sizeof(std::int16_t)) == 0);

// The 11 error sums: |error| and then |error - input|, |error + input| for
// each predictor input.
constexpr std::uint32_t kErrorSums = 1 + 2 * kPredictorInputs;
template <typename V> using ErrorSums = std::array<V, kErrorSums>;
using LaneSums = ErrorSums<Lanes>;

// The lane functions pass vectors by value; with sixteen lanes they are only
// ever inlined into code built for AVX2, so no call passes them between
// functions built for different processors. (GCC warns where the templates
// are instantiated, at the end of the file, so the warning stays off to there.)
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename V> [[gnu::always_inline]] inline V lanesAt(const std::int16_t* values) {
    V lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
}

// The errors of samples from their coded deltas: 8 times the low byte as a signed one.
template <typename V> [[gnu::always_inline]] inline V errorsAt(const std::int16_t* codes) {
    return lanesAt<V>(codes) << 8 >> 5;
}

template <typename V> [[gnu::always_inline]] inline V absolute(const V& lanes) {
    const V negated = -lanes;
    return lanes > negated ? lanes : negated;
}

template <typename V, std::size_t... k>
[[gnu::always_inline]] inline void addErrorTerms(ErrorSums<V>& sums, const V& errors,
                                                 const std::array<V, kPredictorInputs>& inputs,
                                                 std::index_sequence<k...>) {
    sums[0] += absolute(errors);
    ((sums[2 * k + 1] += absolute(errors - inputs[k]),
      sums[2 * k + 2] += absolute(errors + inputs[k])),
     ...);
}

// Each lane of a sum adds at most four terms below 1280, so it stays far below 2^15.
template <typename V>
[[gnu::always_inline]] inline ErrorSums<V> laneSums(const SampleBlock& block) {
    constexpr std::uint32_t kWidth = sizeof(V) / sizeof(std::int16_t);
    ErrorSums<V> sums{};
#pragma GCC unroll 4
    for (std::uint32_t at = 0; at < kAdaptInterval; at += kWidth) {
        // The sample's own last delta and those one, two and three samples back.
        const std::int16_t* deltas = block.lastDeltas.data() + kDeltaCarry + at;
        const V delta0 = lanesAt<V>(deltas);
        const V delta1 = lanesAt<V>(deltas - 1);
        const V delta2 = lanesAt<V>(deltas - 2);
        const V delta3 = lanesAt<V>(deltas - 3);
        addErrorTerms<V>(sums, errorsAt<V>(block.codes.data() + at),
                         {delta0, delta0 - delta1, delta1 - delta2, delta2 - delta3,
                          lanesAt<V>(block.cross.data() + at)},
                         std::make_index_sequence<kPredictorInputs>{});
    }
    return sums;
}

// Three steps of adding lanes of two rows while interleaving the rows (as the
// unpack instructions of SSE2 do): after them lane i of the result holds the
// total of row i. Every partial sum of an error sum stays below 65536.
[[gnu::always_inline]] inline SumLanes addInterleaved(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11) +
           __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
[[gnu::always_inline]] inline SumLanes addInterleavedPairs(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11) +
           __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15);
}
[[gnu::always_inline]] inline SumLanes addInterleavedQuads(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline SumLanes rowTotals(Lanes r0, Lanes r1, Lanes r2, Lanes r3, Lanes r4,
                                                 Lanes r5, Lanes r6, Lanes r7) {
    auto u = [](Lanes row) { return __builtin_bit_cast(SumLanes, row); };
    return addInterleavedQuads(
        addInterleavedPairs(addInterleaved(u(r0), u(r1)), addInterleaved(u(r2), u(r3))),
        addInterleavedPairs(addInterleaved(u(r4), u(r5)), addInterleaved(u(r6), u(r7))));
}

// Keys of four totals from lane `first` on: each total above its index, so the
// smallest key holds the smallest total and, among equal totals, the lowest index.
constexpr std::uint32_t kIndexBits = 4;
static_assert(kErrorSums <= 1u << kIndexBits);
template <std::uint32_t first>
[[gnu::always_inline]] inline KeyLanes keysOf(SumLanes totals, std::int32_t index) {
    const KeyLanes wide = __builtin_convertvector(
        __builtin_shufflevector(totals, totals, first, first + 1, first + 2, first + 3), KeyLanes);
    return wide << kIndexBits | (KeyLanes{0, 1, 2, 3} + index);
}

[[gnu::always_inline]] inline KeyLanes lowerOf(KeyLanes a, KeyLanes b) {
    return a < b ? a : b;
}

// The index of the smallest error sum, lowest index first among equals.
[[gnu::always_inline]] inline std::uint32_t smallestErrorSum(const SampleBlock& block) {
    const LaneSums s = laneSums<Lanes>(block);
    // Lanes past the 11 sums total more than any sum can.
    const Lanes pad = __builtin_bit_cast(Lanes, SumLanes{0xFFFF});
    const SumLanes low = rowTotals(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    const SumLanes high = rowTotals(s[8], s[9], s[10], pad, pad, pad, pad, pad);
    KeyLanes best = lowerOf(lowerOf(keysOf<0>(low, 0), keysOf<4>(low, 4)), keysOf<0>(high, 8));
    best = lowerOf(best, __builtin_shufflevector(best, best, 2, 3, 0, 1));
    best = lowerOf(best, __builtin_shufflevector(best, best, 1, 0, 3, 2));
    return static_cast<std::uint32_t>(best[0]) & ((1u << kIndexBits) - 1);
}

// Format note: the weight whose change by one step would have made the
// smallest error over the block moves by that step; ties keep the lower index.
// Every weight is worked out without a branch or a store at a computed place:
// the index follows the samples, and a store there would hold up the reads of
// the weights that follow.
[[gnu::always_inline]] inline Weights adaptWeights(const Weights& weights, std::uint32_t index) {
    Weights adapted;
#pragma GCC unroll 5
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k) {
        const std::int32_t w = weights[k];
        adapted[k] = w - (std::int32_t{index == 2 * k + 1} & std::int32_t{w >= -16}) +
                     (std::int32_t{index == 2 * k + 2} & std::int32_t{w < 16});
    }
    return adapted;
}

#if defined(__x86_64__)
#define BROLVANE_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// Sum k as a vector, and zeros past the 11.
BROLVANE_WIDE __m256i sumRow(const ErrorSums<WideLanes>& sums, std::uint32_t k) {
    return k < kErrorSums ? __builtin_bit_cast(__m256i, sums[k]) : _mm256_setzero_si256();
}

// Sums k to k + 3 added in pairs of lanes, twice.
BROLVANE_WIDE __m256i pairsOfFour(const ErrorSums<WideLanes>& sums, std::uint32_t k) {
    return _mm256_hadd_epi16(_mm256_hadd_epi16(sumRow(sums, k), sumRow(sums, k + 1)),
                             _mm256_hadd_epi16(sumRow(sums, k + 2), sumRow(sums, k + 3)));
}

BROLVANE_WIDE __m128i halvesAdded(__m256i lanes) {
    return _mm_add_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

// The smallest of eight totals above its index, turned round so that the
// smaller result has the smaller total or, among equal ones, the lower index.
BROLVANE_WIDE std::uint32_t smallestOfEight(__m128i totals) {
    return std::rotl(static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(totals))), 16);
}

// The same in sixteen lanes: horizontal adds leave each sum's total in a lane
// of its own, and the minimum-position instruction finds the smallest of each
// eight (the first among equals).
BROLVANE_WIDE std::uint32_t smallestErrorSumWide(const SampleBlock& block) {
    const ErrorSums<WideLanes> sums = laneSums<WideLanes>(block);
    const __m256i firstEight = _mm256_hadd_epi16(pairsOfFour(sums, 0), pairsOfFour(sums, 4));
    const __m256i rest = _mm256_hadd_epi16(pairsOfFour(sums, 8), _mm256_setzero_si256());
    // Lanes past the 11 sums total more than any sum can.
    const __m128i pad = _mm_setr_epi16(0, 0, 0, -1, -1, -1, -1, -1);
    return std::min(smallestOfEight(halvesAdded(firstEight)),
                    smallestOfEight(_mm_or_si128(halvesAdded(rest), pad)) + 8) &
           0xF;
}
#undef BROLVANE_WIDE
#endif

// What the block keeps of a sample: its code and the deltas it was predicted from.
[[gnu::always_inline]] inline void recordSample(SampleBlock& block, std::uint32_t slot,
                                                std::uint32_t delta, std::int32_t lastDelta,
                                                std::int32_t cross) {
    block.codes[slot] = static_cast<std::int16_t>(delta);
    block.lastDeltas[kDeltaCarry + slot] = static_cast<std::int16_t>(lastDelta);
    block.cross[slot] = static_cast<std::int16_t>(cross);
}

// After the block's last sample, the last deltas that the next block reaches
// back to move to its start.
void carryDeltas(SampleBlock& block) {
    std::copy_n(block.lastDeltas.end() - kDeltaCarry, kDeltaCarry, block.lastDeltas.begin());
}

// After the block's last sample: the weights adapt and the deltas carry over.
Weights closeBlock(const Weights& weights, SampleBlock& block) {
    const Weights adapted = adaptWeights(weights, smallestErrorSum(block));
    carryDeltas(block);
    return adapted;
}

// The channel's next byte from its coded delta, as the format states it; cross
// is the last delta of whichever channel came before.
std::uint8_t rar_predict_audio(Predictor& v, SampleBlock& block, std::int32_t& cross,
                               std::uint32_t delta) {
    const std::uint32_t slot = v.sampleCount++ % kAdaptInterval;
    const std::int16_t* earlier = block.lastDeltas.data() + kDeltaCarry + slot;
    const std::int32_t d0 = v.prevDelta;
    const std::int32_t d1 = d0 - earlier[-1];
    const std::int32_t d2 = earlier[-1] - earlier[-2];
    const std::int32_t d3 = earlier[-2] - earlier[-3];
    std::int32_t predicted = 8 * v.prevByte + v.weights[0] * d0 + v.weights[1] * d1 +
                             v.weights[2] * d2 + v.weights[3] * d3 + v.weights[4] * cross;
    predicted = (predicted >> 3) & 0xFF;
    const std::int32_t value = predicted - static_cast<std::int32_t>(delta);
    recordSample(block, slot, delta, v.prevDelta, cross);
    v.prevDelta = cross = asSigned8(value - v.prevByte);
    v.prevByte = value;
    if (slot == kAdaptInterval - 1)
        v.weights = closeBlock(v.weights, block);
    return static_cast<std::uint8_t>(value & 0xFF);
}

// ---- RAR 2.0 decompressor -----------------------------------------------------------------

void rar_reset_unpack() {
    unpack.bits.inBit = 0;
    unpack.bits.inPos = 0;
    if (reader.header.flags & kFileSolid)
        return;
    unpack.channels = {};
    unpack.recentDist = {};
    unpack.channel = 0;
    unpack.crossDelta = 0;
    unpack.recentIndex = 0;
    unpack.prevLength = 0;
    unpack.prevDist = 0;
    rar_clear_window(unpack.window);
    unpack.oldLengths.fill(0);
    unpack.flushPos = 0;
    unpack.writePos = 0;
}

// How many more bytes a run of symbols may write after its first before one of
// the main loop's checks would act: the entry ends, the write position reaches
// the window's end, or it comes within the flush margin of unflushed bytes.
std::uint32_t runLimit() {
    const std::uint32_t gap = (unpack.flushPos - unpack.writePos) & kWindowMask;
    const std::int64_t beforeFlush = std::int64_t{gap == 0 ? kWindowSize : gap} - kFlushMargin;
    const std::int64_t limit =
        std::min<std::int64_t>({unpack.remaining, kWindowSize - 1 - unpack.writePos, beforeFlush});
    return static_cast<std::uint32_t>(std::max<std::int64_t>(limit, 0));
}

// A run goes on while its next symbol starts short of this byte: no refill is
// due there and no bit past the data has been used.
std::uint32_t runInputEnd() {
    return std::min(kRefillInLoop + 1, unpack.inTop);
}

// A match within the window where neither end wraps: in steps of 8 or 16
// bytes where the source lies at least that far behind the target, the last
// step ending where the match ends, so no byte past it is touched; otherwise
// byte by byte, which repeats the pattern of a distance shorter than the length.
template <std::uint32_t kStep>
bool copyInSteps(std::uint8_t* target, const std::uint8_t* source, std::uint32_t length) {
    if (length < kStep || source > target || target - source < static_cast<std::ptrdiff_t>(kStep))
        return false;
    std::uint8_t chunk[kStep];
    for (std::uint32_t i = 0; i + kStep < length; i += kStep) {
        std::memcpy(chunk, source + i, kStep);
        std::memcpy(target + i, chunk, kStep);
    }
    std::memcpy(chunk, source + length - kStep, kStep);
    std::memcpy(target + length - kStep, chunk, kStep);
    return true;
}

// A match of kSize to 2 kSize bytes whose source and target do not overlap: one
// chunk from each end, the two chunks overlapping each other where it is shorter.
template <std::uint32_t kSize>
[[gnu::always_inline]] inline void copyEnds(std::uint8_t* target, const std::uint8_t* source,
                                            std::uint32_t length) {
    std::uint8_t head[kSize];
    std::uint8_t tail[kSize];
    std::memcpy(head, source, kSize);
    std::memcpy(tail, source + length - kSize, kSize);
    std::memcpy(target, head, kSize);
    std::memcpy(target + length - kSize, tail, kSize);
}

// Short matches, the most common, without a loop where the source lies clear of the target.
[[gnu::always_inline]] inline bool copyShort(std::uint8_t* target, const std::uint8_t* source,
                                             std::uint32_t length) {
    if (length < 2 || length > 32 || (source < target + length && target < source + length))
        return false;
    if (length < 4)
        copyEnds<2>(target, source, length);
    else if (length < 8)
        copyEnds<4>(target, source, length);
    else if (length < 16)
        copyEnds<8>(target, source, length);
    else
        copyEnds<16>(target, source, length);
    return true;
}

// A match that repeats a pattern of fewer than 8 bytes: once its first 8 bytes are
// there, the rest repeats them from a whole number of patterns back, 8 to 14 bytes.
[[gnu::always_inline]] inline bool copyPattern(std::uint8_t* target, const std::uint8_t* source,
                                               std::uint32_t length) {
    constexpr std::array<std::uint32_t, 8> kPatternsBack = {0, 8, 8, 9, 8, 10, 12, 14};
    if (source > target || target - source >= 8 || length < 16)
        return false;
    for (std::uint32_t i = 0; i < 8; ++i)
        target[i] = source[i];
    const std::uint32_t back = kPatternsBack[static_cast<std::uint32_t>(target - source)];
    return copyInSteps<8>(target + 8, target + 8 - back, length - 8);
}

[[gnu::always_inline]] inline void copyFlat(std::uint8_t* target, const std::uint8_t* source,
                                            std::uint32_t length) {
    if (copyShort(target, source, length) || copyInSteps<16>(target, source, length) ||
        copyInSteps<8>(target, source, length) || copyPattern(target, source, length))
        return;
    if (source > target) {
        std::memmove(target, source, length); // ahead (a distance past the window)
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i)
        target[i] = source[i];
}

// The LZ symbols of a run, with the match state in locals; literals and
// matches go straight into the window under the same bounds as an audio run.
class LzRun {
public:
    LzRun()
        : bits(unpack.bits), start(unpack.writePos), recentDist(unpack.recentDist),
          recentIndex(unpack.recentIndex), prevLength(unpack.prevLength),
          prevDist(unpack.prevDist) {}

    // Decodes until a bound is reached; returns true when a table read follows.
    // The main loop has checked its bounds for the first step.
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        for (std::uint32_t steps = 1; steps > 0; steps = stepsWithin(limit, inputEnd))
            if (batch(steps))
                return true;
        return false;
    }

    void store() const {
        unpack.bits = bits.cursor();
        unpack.writePos = wrapped ? endAfterWrap : start + written;
        unpack.remaining -= written;
        unpack.recentDist = recentDist;
        unpack.recentIndex = recentIndex;
        unpack.prevLength = prevLength;
        unpack.prevDist = prevDist;
    }

private:
    // Steps that stay within both bounds whatever their symbols: each writes at
    // most kMaxMatchLength bytes and takes at most 51 bits, and one may start up
    // to the write limit and before inputEnd. A match that wraps around the
    // window ends the run.
    std::uint32_t stepsWithin(std::uint32_t limit, std::uint32_t inputEnd) const {
        const std::uint32_t available = bits.bitsBefore(inputEnd);
        if (written > limit || available == 0 || wrapped)
            return 0;
        return std::min((limit - written) / kMaxMatchLength + 1,
                        (available - 1) / (kMaxCodeLength + kMaxFieldBits) + 1);
    }

    // Decodes `steps` symbols unless a table read (then true) or a wrap comes first.
    bool batch(std::uint32_t steps) {
        std::uint8_t* const window = unpack.window;
        for (; steps > 0; --steps) {
            bits.refillFor(kMaxCodeLength);
            const std::uint32_t symbol = bits.symbol(unpack.mainCodes);
            if (symbol < 256) {
                window[start + written++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            bits.refillFor(kMaxFieldBits);
            if (symbol >= kMatchSymbol)
                longMatch(symbol);
            else if (symbol == kNewTablesSymbol)
                return true;
            else if (symbol == kRepeatSymbol)
                repeatMatch();
            else if (symbol < kShortSymbol)
                recentMatch(symbol);
            else
                shortMatch(symbol);
            if (wrapped)
                return false;
        }
        return false;
    }

    std::uint32_t lengthField(std::uint32_t index, std::uint32_t base) {
        return kLengthBase[index] + base + bits.read(kLengthExtra[index]);
    }

    void longMatch(std::uint32_t symbol) {
        const std::uint32_t length = lengthField(symbol - kMatchSymbol, 3);
        const std::uint32_t distIndex = bits.symbol(unpack.distCodes);
        const std::uint32_t distance = kDistBase[distIndex] + 1 + bits.read(kDistExtra[distIndex]);
        recordMatch(length + newMatchBonus(distance), distance);
    }

    void recentMatch(std::uint32_t symbol) {
        const std::uint32_t age = symbol - kRecentSymbol; // 0: the newest distance
        const std::uint32_t distance = recentDist[(recentIndex - 1 - age) % 4];
        const std::uint32_t lengthIndex = bits.symbol(unpack.lengthCodes);
        const std::uint32_t length = lengthField(lengthIndex, 2);
        recordMatch(length + recentMatchBonus(distance), distance);
    }

    void shortMatch(std::uint32_t symbol) {
        const std::uint32_t index = symbol - kShortSymbol;
        recordMatch(2, kShortBase[index] + 1 + bits.read(kShortExtra[index]));
    }

    void recordMatch(std::uint32_t length, std::uint32_t distance) {
        prevLength = length;
        prevDist = distance;
        recentDist[recentIndex++ % 4] = distance;
        copy(length, distance);
    }

    // The last match once more; its distance is recorded again as the newest.
    void repeatMatch() {
        recentDist[recentIndex++ % 4] = prevDist;
        copy(prevLength, prevDist);
    }

    void copy(std::uint32_t length, std::uint32_t distance) {
        const std::uint32_t to = start + written;
        const std::uint32_t from = (to - distance) & kWindowMask;
        written += length;
        if (from + length <= kWindowSize && to + length <= kWindowSize) {
            copyFlat(unpack.window + to, unpack.window + from, length);
            // Ending at the window's end wraps the write position, as a match does.
            if (to + length == kWindowSize) {
                wrapped = true;
                endAfterWrap = 0;
            }
            return;
        }
        std::uint32_t at = to;
        for (std::uint32_t i = 0; i < length; ++i) {
            unpack.window[at] = unpack.window[(at - distance) & kWindowMask];
            at = (at + 1) & kWindowMask;
        }
        wrapped = true;
        endAfterWrap = at;
    }

    RunBits bits;
    std::uint32_t start;
    std::uint32_t written = 0;
    bool wrapped = false;
    std::uint32_t endAfterWrap = 0;
    std::array<std::uint32_t, 4> recentDist;
    std::uint32_t recentIndex;
    std::uint32_t prevLength;
    std::uint32_t prevDist;
};

[[gnu::noinline]] void rar_decode_lz_run() {
    LzRun run;
    const bool newTables = run.run(runLimit(), runInputEnd());
    run.store();
    if (newTables)
        rar_read_code_tables();
}

// Four signed 16-bit fields of a 64-bit word, field k worth 2^(16k). In the
// product of two such words, the top field holds the sum of the products of
// fields k and 3 - k, and the fields below it a value under 2^47 in size; so
// with 2^47 added, the top 16 bits hold that sum exactly: a four-term dot
// product in one multiply. Deltas are signed bytes and delta weights at most
// 34 in size, so no product reaches 2^13 and no field sum 2^15.
constexpr std::uint64_t packedField(std::int32_t value, std::uint32_t field) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) << (16 * field);
}

std::int64_t packedDot(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kBelowTop = std::uint64_t{1} << 47;
    return static_cast<std::int64_t>(a * b + kBelowTop) >> 48;
}

// A channel's last delta and those one, two and three samples back, in the
// fields that meet their delta weights in packedDot.
std::uint64_t packedHistory(std::int32_t last, const std::int16_t* back) {
    return packedField(last, 0) + packedField(back[-1], 1) + packedField(back[-2], 2) +
           packedField(back[-3], 3);
}

// The weights over the channel's last four deltas rather than over the first
// delta and their differences, so that a sample takes no differences:
// w0*d0 + w1*(d0 - e1) + w2*(e1 - e2) + w3*(e2 - e3) is
// (w0 + w1)*d0 + (w2 - w1)*e1 + (w3 - w2)*e2 - w3*e3; packed in the fields that
// meet the history's deltas. Linear in w, modulo 2^64.
constexpr std::uint64_t packedWeights(const Weights& w) {
    return packedField(-w[3], 0) + packedField(w[3] - w[2], 1) + packedField(w[2] - w[1], 2) +
           packedField(w[0] + w[1], 3);
}

// A channel's weights as runs keep them: each weight plus kWeightBias in a
// byte of `plain`, and the delta weights packed for packedDot. A weight stays
// within -17..16 (a step down needs -16 or more, a step up less than 16), so
// a byte's step never reaches its neighbour.
constexpr std::int32_t kWeightBias = 32;
constexpr std::uint32_t kCrossWeight = kPredictorInputs - 1;

struct RunWeights {
    std::uint64_t plain;
    std::uint64_t packed;
};

RunWeights runWeights(const Weights& w) {
    std::uint64_t plain = 0;
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k)
        plain |= static_cast<std::uint64_t>(w[k] + kWeightBias) << (8 * k);
    return {plain, packedWeights(w)};
}

std::int32_t weightOf(const RunWeights& r, std::uint32_t k) {
    return static_cast<std::int32_t>((r.plain >> (8 * k)) & 0xFF) - kWeightBias;
}

Weights weightsOf(const RunWeights& r) {
    Weights w;
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k)
        w[k] = weightOf(r, k);
    return w;
}

// The step of error sum i's weight, where the sum is the smallest: the change
// of both words when it is taken, the weight's byte in `plain`, and the lowest
// byte that takes it: a step down needs a weight of -16 or more, a step up one
// below 16, so with bytes from 15 to 48 the step is taken when the byte is at
// most kStepSpan above that lowest.
struct alignas(32) WeightStep {
    std::uint64_t plain = 0;
    std::uint64_t packed = 0;
    std::uint32_t shift = 0;
    std::uint32_t lowest = 0;
};
constexpr std::uint32_t kStepSpan = 32;

constexpr std::array<WeightStep, kErrorSums> kWeightSteps = [] {
    std::array<WeightStep, kErrorSums> steps{};
    for (std::uint32_t i = 1; i < kErrorSums; ++i) {
        const std::uint32_t k = (i - 1) / 2;
        const bool down = i % 2 == 1;
        Weights unit{};
        unit[k] = down ? -1 : 1;
        steps[i] = {static_cast<std::uint64_t>(std::int64_t{unit[k]}) << (8 * k),
                    packedWeights(unit), 8 * k,
                    static_cast<std::uint32_t>(kWeightBias + (down ? -16 : 16 - kStepSpan - 1))};
    }
    return steps;
}();

// The weights after a block whose smallest error sum is `index`, as
// adaptWeights gives them, without a branch.
[[gnu::always_inline]] inline RunWeights stepped(const RunWeights& r, std::uint32_t index) {
    const WeightStep& step = kWeightSteps[index];
    const auto byte = static_cast<std::uint32_t>((r.plain >> step.shift) & 0xFF);
    const std::uint64_t taken = 0 - std::uint64_t{byte - step.lowest <= kStepSpan};
    return {r.plain + (step.plain & taken), r.packed + (step.packed & taken)};
}

// The weights of a run's channel after the block's last sample, as closeBlock
// gives them; apart from the run, and by value, so that no address of the
// run's locals escapes to it and the run keeps them in registers.
[[gnu::always_inline]] inline RunWeights closedRun(const RunWeights& weights, SampleBlock& block,
                                                   std::uint32_t smallest) {
    carryDeltas(block);
    return stepped(weights, smallest);
}

[[gnu::noinline]] RunWeights closeRunBlockNarrow(RunWeights weights, SampleBlock& block) {
    return closedRun(weights, block, smallestErrorSum(block));
}

// The reference loop sums errors in eight lanes; runs, in sixteen where the
// processor has AVX2, so that tests comparing the two loops compare the two
// ways of summing. Builds for other processors (the browser's) have the eight.
// Chosen once, so that a close is one call.
using CloseRunBlock = RunWeights (*)(RunWeights, SampleBlock&);
#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::noinline]] RunWeights closeRunBlockWide(RunWeights weights,
                                                                    SampleBlock& block) {
    return closedRun(weights, block, smallestErrorSumWide(block));
}

CloseRunBlock chooseCloseRunBlock() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? closeRunBlockWide : closeRunBlockNarrow;
}
#else
CloseRunBlock chooseCloseRunBlock() {
    return closeRunBlockNarrow;
}
#endif
const CloseRunBlock closeRunBlock = chooseCloseRunBlock();

// A channel's predictor as an audio run keeps it, in registers as far as they go.
struct ChannelRun {
    RunWeights weights;
    std::int32_t lastDelta = 0;
    std::uint32_t prevByte = 0; // modulo 256
    std::uint32_t sampleCount = 0;
};

// Calls f(std::integral_constant<std::uint32_t, c>) for every channel c in turn.
template <std::uint32_t kChannels, typename F>
[[gnu::always_inline]] inline void forChannels(F&& f) {
    [&]<std::uint32_t... c>(std::integer_sequence<std::uint32_t, c...>) {
        (f(std::integral_constant<std::uint32_t, c>{}), ...);
    }
    (std::make_integer_sequence<std::uint32_t, kChannels>{});
}

// Calls f(std::integral_constant<std::uint32_t, i>) for i from 0 while it returns true; true when
// it did for every i below N.
template <std::uint32_t N, typename F> [[gnu::always_inline]] inline bool allOf(F&& f) {
    return [&]<std::uint32_t... i>(std::integer_sequence<std::uint32_t, i...>) {
        return (f(std::integral_constant<std::uint32_t, i>{}) && ...);
    }
    (std::make_integer_sequence<std::uint32_t, N>{});
}

// Audio symbols one after another, for as long as the main loop would only
// have passed them on: its checks (refill, end of data, flush, window end,
// entry end) become a count of steps that no code can take past them, taken
// in batches. The bit buffer, the cross delta and the channels' predictors
// live in locals meanwhile, which the byte writes into the window cannot
// touch; with the channel count fixed, each channel has places of its own.
//
// Format note: the prediction of a sample modulo 256 is the channel's last
// byte plus (the weighted deltas >> 3), since 8 times the last byte shifts out
// exactly; so the new delta is that sum less the coded one, as a signed byte,
// and the new byte the last one plus it.
template <std::uint32_t kChannels> class AudioRun {
public:
    AudioRun()
        : out(unpack.window + unpack.writePos), bits(unpack.bits), channel(unpack.channel),
          cross(unpack.crossDelta) {
        forChannels<kChannels>([&](auto c) {
            const Predictor& p = unpack.channels[c].predictor;
            channels[c] = {runWeights(p.weights), p.prevDelta,
                           static_cast<std::uint32_t>(p.prevByte), p.sampleCount};
        });
    }

    // Decodes until a bound is reached; returns true when a table read follows.
    // The main loop has checked its bounds for the first step.
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        std::uint8_t* const start = out;
        std::uint32_t steps = 1;
        while (steps > 0) {
            const std::uint32_t toBlockStart = samplesToBlockStart();
            if (toBlockStart == 0 && steps >= kBlockSamples) {
                if (blocks(steps / kBlockSamples))
                    return true;
            } else if (batch(out + std::min(steps, toBlockStart == 0 ? steps : toBlockStart))) {
                return true;
            }
            // Steps that stay within both bounds whatever their codes: each
            // writes one byte and takes at most kMaxCodeLength bits, and one
            // may start up to the write limit and before inputEnd.
            const auto written = static_cast<std::uint32_t>(out - start);
            const std::uint32_t available = bits.bitsBefore(inputEnd);
            steps = written > limit || available == 0
                        ? 0
                        : std::min(limit - written + 1, (available - 1) / kMaxCodeLength + 1);
        }
        return false;
    }

    void store(std::uint32_t written) const {
        forChannels<kChannels>([&](auto c) {
            Predictor& p = unpack.channels[c].predictor;
            const ChannelRun& ch = channels[c];
            p = {weightsOf(ch.weights), ch.lastDelta, ch.sampleCount,
                 static_cast<std::int32_t>(ch.prevByte & 0xFF)};
        });
        unpack.bits = bits.cursor();
        unpack.writePos += written;
        unpack.remaining -= written;
        unpack.channel = channel;
        unpack.crossDelta = static_cast<std::int32_t>(cross);
    }

    std::uint8_t* end() const { return out; }

private:
    // Samples until the first channel is next at the first slot of every
    // channel's block; none when the channels' sample counts do not follow one
    // round (after a change of the channel count), 0 when there.
    std::uint32_t samplesToBlockStart() const {
        const std::uint32_t base = channels[kChannels - 1].sampleCount;
        bool inStep = true;
        forChannels<kChannels>([&](auto c) {
            inStep = inStep && channels[c].sampleCount == base + (c < channel ? 1 : 0);
        });
        if (!inStep)
            return kNever;
        const std::uint32_t position = base % kAdaptInterval * kChannels + channel;
        return position == 0 ? 0 : kBlockSamples - position;
    }

    // A channel through whole blocks: its last four deltas (newest in the low
    // field) and their weights packed for packedDot.
    struct BlockChannel {
        std::uint64_t history;
        std::uint64_t weights;
        std::int64_t crossWeight;
        std::uint32_t prevByte;
    };

    // `count` whole blocks of every channel from their first slots: one slot
    // counter serves all channels, and a sample checks nothing but its code.
    // The bits refill once per group, after the look-up of its last code and
    // before that code is taken, so that no look-up waits on a refill.
    // Returns true when a table read follows.
    bool blocks(std::uint32_t count) {
        std::array<BlockChannel, kChannels> state;
        forChannels<kChannels>([&](auto c) {
            const std::int16_t* carry = unpack.channels[c].block.lastDeltas.data() + kDeltaCarry;
            const ChannelRun& ch = channels[c];
            state[c] = {packedHistory(ch.lastDelta, carry), ch.weights.packed,
                        weightOf(ch.weights, kCrossWeight), ch.prevByte};
        });
        std::uint8_t* const start = out;
        bits.refill();
        for (std::uint32_t done = 0; done < count; ++done) {
            for (std::uint32_t slot = 0; slot < kAdaptInterval; slot += kGroupRounds) {
                const bool go = allOf<kGroupCodes>([&](auto i) {
                    constexpr std::uint32_t c = i % kChannels;
                    constexpr std::uint32_t round = i / kChannels;
                    constexpr bool last = i + 1 == kGroupCodes;
                    return blockSample<c, last>(state[c], slot + round, out + round * kChannels);
                });
                if (!go) [[unlikely]] {
                    leaveBlocks(state, start);
                    return true;
                }
                out += kGroupCodes;
            }
            forChannels<kChannels>([&](auto c) {
                channels[c].weights = closeRunBlock(channels[c].weights, unpack.channels[c].block);
                state[c].weights = channels[c].weights.packed;
                state[c].crossWeight = weightOf(channels[c].weights, kCrossWeight);
            });
        }
        leaveBlocks(state, start);
        return false;
    }

    // Back to the channels' own state: the blocks started at `start` and `out`
    // is at the start of a round, in which, when a table read stopped the
    // blocks, the channels before `channel` have their samples; if that was
    // the last round of a block, their blocks close now.
    void leaveBlocks(const std::array<BlockChannel, kChannels>& state, const std::uint8_t* start) {
        const auto rounds = static_cast<std::uint32_t>(out - start) / kChannels;
        forChannels<kChannels>([&](auto c) {
            ChannelRun& ch = channels[c];
            ch.lastDelta = static_cast<std::int16_t>(state[c].history & 0xFFFF);
            ch.prevByte = state[c].prevByte;
            const bool inRound = newTables && c < channel;
            ch.sampleCount += rounds + (inRound ? 1 : 0);
            if (inRound && rounds % kAdaptInterval == kAdaptInterval - 1)
                ch.weights = closeRunBlock(ch.weights, unpack.channels[c].block);
        });
        if (newTables)
            out += channel;
    }

    // One sample of channel c at `slot` of its block, its byte at target[c];
    // false when a table read comes instead, with `channel` at c and `out` at
    // target. With refillFirst (the group's last sample), the bits refill
    // before its code is taken. A refill leaves 64 bits of input in the buffer,
    // at least 56 of them counted, and after it come at most four takes of
    // short codes, and four look-ups, each of 12 bits, before the next: they
    // find the bits there. A longer code (up to 15 bits) refills first; at
    // most three short codes and a look-up follow it before the next refill.
    template <std::uint32_t c, bool refillFirst>
    [[gnu::always_inline]] bool blockSample(BlockChannel& ch, std::uint32_t slot,
                                            std::uint8_t* target) {
        const auto& table = unpack.audioCodes[c];
        using Entries = LowLengthEntries;
        const std::uint32_t quick = bits.quickEntry(table);
        std::uint32_t delta = Entries::symbolOf(quick);
        if (quick & Entries::kByteFlag) [[likely]] {
            if constexpr (refillFirst)
                bits.refill();
            bits.take(Entries::lengthOf(quick));
        } else {
            bits.refill();
            delta = bits.symbol(table);
            if (delta == kAudioNewTablesSymbol) {
                newTables = true;
                channel = c;
                out = target;
                return false;
            }
        }
        SampleBlock& block = unpack.channels[c].block;
        const std::int64_t weighted = packedDot(ch.history, ch.weights);
        recordSample(block, slot, delta, static_cast<std::int16_t>(ch.history & 0xFFFF),
                     static_cast<std::int32_t>(cross));
        const std::int64_t change = nextChange(weighted, ch.crossWeight, delta);
        ch.history = (ch.history << 16) + static_cast<std::uint64_t>(cross);
        ch.prevByte += static_cast<std::uint32_t>(change);
        target[c] = static_cast<std::uint8_t>(ch.prevByte);
        return true;
    }

    // The change of a channel's byte from its weighted last deltas and its
    // coded delta; the cross delta becomes the change as a signed byte.
    [[gnu::always_inline]] std::int64_t nextChange(std::int64_t weighted, std::int64_t crossWeight,
                                                   std::uint32_t delta) {
        const std::int64_t change = ((weighted + crossWeight * cross) >> 3) - delta;
        cross = static_cast<std::int8_t>(change & 0xFF);
        return change;
    }

    // Rounds of a block between refills: at most four short codes each.
    static constexpr std::uint32_t kGroupRounds = kChannels >= 3 ? 1 : 4 / kChannels;
    static constexpr std::uint32_t kGroupCodes = kGroupRounds * kChannels;
    static_assert(kGroupCodes * kQuickBits <= 64 - kQuickBits &&
                  kMaxCodeLength + (kGroupCodes - 1) * kQuickBits <= 64 - kQuickBits &&
                  kAdaptInterval % kGroupRounds == 0);
    static constexpr std::uint32_t kNever = ~std::uint32_t{0};
    static constexpr std::uint32_t kBlockSamples = kChannels * kAdaptInterval;

    // Rounds over the channels until the batch ends or a table read follows
    // (then true); the first round from channel on.
    bool batch(const std::uint8_t* batchEnd) {
        const bool stop =
            !allOf<kChannels>([&](auto c) { return c < channel || !step<c>(batchEnd); });
        while (!stop) {
            if (!allOf<kChannels>([&](auto c) { return !step<c>(batchEnd); }))
                break;
        }
        return newTables;
    }

    // One sample of channel c; true when the batch ends after it, with
    // `channel` then at the channel that comes next. A refill every third channel covers the codes
    // up to the next: the buffer holds at least 3 * kMaxCodeLength bits after one, and at the start
    // of a run.
    template <std::uint32_t c> [[gnu::always_inline]] bool step(const std::uint8_t* batchEnd) {
        static_assert(3 * kMaxCodeLength <= 49);
        if constexpr (c % 3 == 0)
            bits.refill();
        const std::uint32_t delta = bits.symbol(unpack.audioCodes[c]);
        if (delta == kAudioNewTablesSymbol) [[unlikely]] {
            newTables = true;
            channel = c;
            return true;
        }
        ChannelRun& ch = channels[c];
        SampleBlock& block = unpack.channels[c].block;
        const std::uint32_t slot = ch.sampleCount++ % kAdaptInterval;
        const std::int64_t weighted =
            packedDot(packedHistory(ch.lastDelta, block.lastDeltas.data() + kDeltaCarry + slot),
                      ch.weights.packed);
        recordSample(block, slot, delta, ch.lastDelta, static_cast<std::int32_t>(cross));
        const std::int64_t change = nextChange(weighted, weightOf(ch.weights, kCrossWeight), delta);
        ch.lastDelta = static_cast<std::int32_t>(cross);
        ch.prevByte += static_cast<std::uint32_t>(change);
        *out++ = static_cast<std::uint8_t>(ch.prevByte);
        if (slot == kAdaptInterval - 1) [[unlikely]]
            ch.weights = closeRunBlock(ch.weights, block);
        if (out == batchEnd) {
            channel = c + 1 == kChannels ? 0 : c + 1;
            return true;
        }
        return false;
    }

    std::array<ChannelRun, kChannels> channels;
    std::uint8_t* out;
    RunBits bits;
    std::uint32_t channel;
    std::int64_t cross;
    bool newTables = false;
};

template <std::uint32_t kChannels>
bool decodeAudioRun(std::uint32_t limit, std::uint32_t inputEnd) {
    std::uint8_t* const start = unpack.window + unpack.writePos;
    AudioRun<kChannels> run;
    const bool newTables = run.run(limit, inputEnd);
    run.store(static_cast<std::uint32_t>(run.end() - start));
    return newTables;
}

[[gnu::noinline]] void rar_decode_audio_run() {
    const std::uint32_t limit = runLimit();
    const std::uint32_t inputEnd = runInputEnd();
    bool newTables = false;
    switch (unpack.channelCount) {
    case 1:
        newTables = decodeAudioRun<1>(limit, inputEnd);
        break;
    case 2:
        newTables = decodeAudioRun<2>(limit, inputEnd);
        break;
    case 3:
        newTables = decodeAudioRun<3>(limit, inputEnd);
        break;
    default:
        newTables = decodeAudioRun<4>(limit, inputEnd);
        break;
    }
    if (newTables)
        rar_read_code_tables();
}

// ---- Reference loop: one symbol per step -----------------------------------------------------

#ifdef BROLVANE_RAR_PLAIN_LOOP
DecodeLoop decodeLoop = DecodeLoop::Plain;
#else
DecodeLoop decodeLoop = DecodeLoop::Runs;
#endif

// Byte by byte through the window's mask, so a distance shorter than the
// length repeats the pattern and either end may wrap.
void plainCopy(std::uint32_t length, std::uint32_t distance) {
    unpack.remaining -= length;
    for (std::uint32_t i = 0; i < length; ++i) {
        unpack.window[unpack.writePos] = unpack.window[(unpack.writePos - distance) & kWindowMask];
        unpack.writePos = (unpack.writePos + 1) & kWindowMask;
    }
}

void plainMatch(std::uint32_t length, std::uint32_t distance) {
    unpack.prevLength = length;
    unpack.prevDist = distance;
    unpack.recentDist[unpack.recentIndex++ % 4] = distance;
    plainCopy(length, distance);
}

std::uint32_t plainLengthField(std::uint32_t index, std::uint32_t base) {
    return kLengthBase[index] + base + rar_read_bits(kLengthExtra[index]);
}

void rar_decode_lz_symbol() {
    const std::uint32_t symbol = rar_decode_symbol(unpack.mainCodes);
    if (symbol < 256) {
        unpack.window[unpack.writePos++] = static_cast<std::uint8_t>(symbol);
        --unpack.remaining;
    } else if (symbol >= kMatchSymbol) {
        const std::uint32_t length = plainLengthField(symbol - kMatchSymbol, 3);
        const std::uint32_t distIndex = rar_decode_symbol(unpack.distCodes);
        const std::uint32_t distance =
            kDistBase[distIndex] + 1 + rar_read_bits(kDistExtra[distIndex]);
        plainMatch(length + newMatchBonus(distance), distance);
    } else if (symbol == kNewTablesSymbol) {
        rar_read_code_tables();
    } else if (symbol == kRepeatSymbol) {
        unpack.recentDist[unpack.recentIndex++ % 4] = unpack.prevDist;
        plainCopy(unpack.prevLength, unpack.prevDist);
    } else if (symbol < kShortSymbol) {
        const std::uint32_t age = symbol - kRecentSymbol; // 0: the newest distance
        const std::uint32_t distance = unpack.recentDist[(unpack.recentIndex - 1 - age) % 4];
        const std::uint32_t length = plainLengthField(rar_decode_symbol(unpack.lengthCodes), 2);
        plainMatch(length + recentMatchBonus(distance), distance);
    } else {
        const std::uint32_t index = symbol - kShortSymbol;
        plainMatch(2, kShortBase[index] + 1 + rar_read_bits(kShortExtra[index]));
    }
}

void rar_decode_audio_symbol() {
    AudioChannel& channel = unpack.channels[unpack.channel];
    const std::uint32_t symbol = rar_decode_symbol(unpack.audioCodes[unpack.channel]);
    if (symbol == kAudioNewTablesSymbol) {
        rar_read_code_tables();
        return;
    }
    unpack.window[unpack.writePos++] =
        rar_predict_audio(channel.predictor, channel.block, unpack.crossDelta, symbol);
    --unpack.remaining;
    if (++unpack.channel == unpack.channelCount)
        unpack.channel = 0;
}

void rar_decode_step() {
    const bool plain = decodeLoop == DecodeLoop::Plain;
    if (unpack.audioMode) {
        if (plain)
            rar_decode_audio_symbol();
        else
            rar_decode_audio_run();
    } else if (plain) {
        rar_decode_lz_symbol();
    } else {
        rar_decode_lz_run();
    }
}

// Format note: a table change that closes an entry is read here, so that it is
// in force for the next entry of a solid archive.
void rar_final_table_check() {
    if (unpack.inTop < unpack.bits.inPos + 5)
        return;
    if (unpack.audioMode) {
        if (rar_decode_symbol(unpack.audioCodes[unpack.channel]) == kAudioNewTablesSymbol)
            rar_read_code_tables();
    } else if (rar_decode_symbol(unpack.mainCodes) == kNewTablesSymbol) {
        rar_read_code_tables();
    }
}

} // namespace

void setDecodeLoop(DecodeLoop loop) {
    decodeLoop = loop;
}

void rar_clear_window(std::uint8_t* window) {
    std::memset(window, 0, unpack.cleanFrom);
    unpack.cleanFrom = 0;
}

void rar_unpack20(std::uint8_t* window) {
    unpack.window = window;
    const bool continuesSolid = (reader.header.flags & kFileSolid) != 0;
    rar_reset_unpack();
    rar_fill_input(true);
    if (!continuesSolid)
        rar_read_code_tables();
    unpack.remaining = std::int64_t{reader.header.unpSize} - 1;
    while (unpack.remaining >= 0) {
        unpack.writePos &= kWindowMask;
        if (unpack.bits.inPos > kRefillInLoop)
            rar_fill_input(false);
        // Packed data that ends before the entry does stops decoding here.
        if (rar_input_overrun())
            break;
        if (((unpack.flushPos - unpack.writePos) & kWindowMask) < kFlushMargin &&
            unpack.flushPos != unpack.writePos)
            rar_flush_window();
        rar_decode_step();
    }
    rar_final_table_check();
    rar_flush_window();
}

} // namespace rarextract
