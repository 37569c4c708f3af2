// The RAR 2.0 decoder: LZ77 over a 1 MiB window with Huffman-coded symbols,
// plus the audio mode that codes up to four interleaved channels as errors of
// an adaptive predictor. It follows the format exactly; the CRC32 of every
// extracted entry decides. Speed comes from runs of symbols decoded under
// bounds fixed at the start of the run, so that they act as the main loop
// would symbol by symbol: codes of up to 12 bits found with one look-up, a
// 64-bit bit buffer, matches copied in 8- or 16-byte steps.
//
// Every write is bounded by the window and the output block, whatever the
// headers claim: the bit readers (rar_peek16 and the runs' RunBits) are the
// only code that touches packed bytes, and past the end of the data they hold
// they get zero bits.
#include "demo_engine/io/rarextract_state.h"

#include "demo_engine/io/rar20decodeloop.h"
#include "demo_engine/io/rar20format.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace rarextract {
namespace {

using namespace rarformat;

constexpr std::uint32_t kWindowMask = kWindowSize - 1;

constexpr std::uint32_t kInputSize = 8192;
// Format note: a refill keeps the last 32 bytes of the buffer, so the three
// bytes of look-ahead at the old end stay valid; the refill points leave room
// for the longest element read after each check.
constexpr std::uint32_t kInputCarry = 32;
constexpr std::uint32_t kInputCarryStart = kInputSize - kInputCarry;
constexpr std::uint32_t kRefillInLoop = 8162;   // before every symbol (up to 51 bits)
constexpr std::uint32_t kRefillAtTables = 8167; // table header and level lengths (80 bits)
constexpr std::uint32_t kRefillInTables = 8187; // one level symbol with its field (22 bits)

constexpr std::uint32_t kOldLengthsSize = kMaxChannels * kAudioSymbols;

// Format note: flushing when the write position comes within 270 bytes of
// unflushed data keeps the longest match (260 bytes) from overwriting bytes
// that have not been copied out yet.
constexpr std::uint32_t kFlushMargin = 270;
static_assert(kFlushMargin > kMaxMatchLength);

// A code of up to kQuickBits bits is found with one look-up: entry p holds the
// length (in its top four bits; 0 for a longer code, found by searching the
// limits) and the symbol that the limit search gives for every code starting
// with p.
constexpr std::uint32_t kQuickBits = 12;
constexpr std::uint32_t kQuickSymbolMask = 0x0FFF;
constexpr std::uint32_t kQuickLengthShift = 12;
static_assert(kMainSymbols <= kQuickSymbolMask && kQuickBits < 16);

struct DecodeTable {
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

// What every sample of a channel reads; an audio run keeps it in locals.
struct Predictor {
    Weights weights{};
    std::array<std::int32_t, 4> history{};
    std::int32_t prevDelta = 0;
    std::uint32_t sampleCount = 0;
    std::int32_t prevByte = 0;
};

// The block so far: each sample's error, the channel's last delta and the
// cross delta. The other predictor inputs are differences of last deltas
// (one, two and three samples back), so the last deltas reach kDeltaCarry
// samples before the block; they are zero before the first, as the history is.
constexpr std::uint32_t kDeltaCarry = 3;
struct SampleBlock {
    SampleRow errors{};
    std::array<std::int16_t, kDeltaCarry + kAdaptInterval> lastDeltas{};
    SampleRow cross{};
};

// Predictor input k of the block's samples.
SampleRow predictorInputs(const SampleBlock& block, std::uint32_t k) {
    const auto& deltas = block.lastDeltas;
    SampleRow row;
    if (k == 0)
        std::copy_n(deltas.begin() + kDeltaCarry, kAdaptInterval, row.begin());
    else if (k == kPredictorInputs - 1)
        row = block.cross;
    else
        for (std::uint32_t i = 0; i < kAdaptInterval; ++i)
            row[i] = static_cast<std::int16_t>(deltas[kDeltaCarry + 1 + i - k] -
                                               deltas[kDeltaCarry + i - k]);
    return row;
}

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

    DecodeTable levelCodes;
    DecodeTable mainCodes;
    DecodeTable distCodes;
    DecodeTable lengthCodes;
    std::array<DecodeTable, kMaxChannels> audioCodes;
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
std::uint32_t codeLength(const DecodeTable& table, std::uint32_t bits, std::uint32_t from) {
    std::uint32_t length = from;
    while (length < kMaxCodeLength && bits >= table.limits[length])
        ++length;
    return length;
}

std::uint32_t symbolAt(const DecodeTable& table, std::uint32_t bits, std::uint32_t length) {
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

// Eight entries per store, as most of the table is covered by short codes.
void fillQuick(std::uint16_t* entries, std::uint32_t count, std::uint16_t entry) {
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
void buildQuickTable(DecodeTable& table) {
    std::uint32_t prefix = 0;
    for (std::uint32_t length = 1; length <= kQuickBits; ++length) {
        const std::uint32_t end = quickPrefixAt(table.limits[length]);
        const std::uint32_t step = 1u << (kQuickBits - length);
        for (std::uint32_t index = table.firstIndex[length]; prefix < end; ++index) {
            const std::uint32_t symbol = table.symbols[index < table.symbolCount ? index : 0];
            const std::uint32_t count = std::min(step, end - prefix);
            fillQuick(table.quick.data() + prefix, count,
                      static_cast<std::uint16_t>(symbol | length << kQuickLengthShift));
            prefix += count;
        }
    }
    std::fill(table.quick.begin() + prefix, table.quick.end(), 0);
}

void rar_build_decode_table(const std::uint8_t* lengths, DecodeTable& table, std::uint32_t count) {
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
inline Decoded lookUp(const DecodeTable& table, std::uint32_t lookAhead) {
    const std::uint32_t bits = lookAhead & 0xFFFE;
    const std::uint32_t quick = table.quick[bits >> (16 - kQuickBits)];
    if (quick >> kQuickLengthShift != 0)
        return {quick & kQuickSymbolMask, quick >> kQuickLengthShift};
    const std::uint32_t length = codeLength(table, bits, kQuickBits + 1);
    return {symbolAt(table, bits, length), length};
}

inline std::uint32_t rar_decode_symbol(const DecodeTable& table, BitCursor& at = unpack.bits) {
    const Decoded decoded = lookUp(table, rar_peek16(at));
    rar_skip_bits(decoded.length, at);
    return decoded.symbol;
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
    for (std::uint32_t i = 0; i < tableSize;) {
        if (unpack.bits.inPos > kRefillInTables)
            rar_fill_input(false);
        const std::uint32_t symbol = rar_decode_symbol(unpack.levelCodes);
        if (symbol < kLevelRepeat) {
            lengths[i] = static_cast<std::uint8_t>((symbol + unpack.oldLengths[i]) & 0x0F);
            ++i;
            continue;
        }
        std::uint32_t run = 0;
        std::uint8_t value = 0;
        if (symbol == kLevelRepeat) {
            run = 3 + rar_read_bits(2);
            value = i > 0 ? lengths[i - 1] : 0; // nothing to repeat at the start: 0
        } else if (symbol == kLevelZeros) {
            run = 3 + rar_read_bits(3);
        } else { // kLevelLongZeros
            run = 11 + rar_read_bits(7);
        }
        for (; run > 0 && i < tableSize; --run)
            lengths[i++] = value;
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

// Sums |error - input| and |error + input| over the block, for one predictor
// input (an input of zeros gives |error| twice).
std::array<std::uint32_t, 2> errorSums(const SampleRow& errors, const SampleRow& input) {
    std::uint16_t minus = 0;
    std::uint16_t plus = 0;
    for (std::uint32_t i = 0; i < kAdaptInterval; ++i) {
        const auto below = static_cast<std::int16_t>(errors[i] - input[i]);
        const auto above = static_cast<std::int16_t>(errors[i] + input[i]);
        minus = static_cast<std::uint16_t>(minus + (below < 0 ? -below : below));
        plus = static_cast<std::uint16_t>(plus + (above < 0 ? -above : above));
    }
    return {minus, plus};
}

// Format note: the weight whose change by one step would have made the
// smallest error over the block moves by that step; ties keep the lower index.
// Takes and gives the weights by value, so that no address of an audio run's
// locals escapes to it and the run keeps them in registers.
[[gnu::noinline]] Weights adaptWeights(Weights weights, const SampleBlock& block) {
    // Each key is a sum above its index, so the smallest key holds the smallest
    // sum and, among equal sums, the lowest index; no branch on the data.
    constexpr std::uint32_t kIndexBits = 4;
    std::uint32_t best = errorSums(block.errors, SampleRow{})[0] << kIndexBits;
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k) {
        const auto [minus, plus] = errorSums(block.errors, predictorInputs(block, k));
        best =
            std::min({best, minus << kIndexBits | (2 * k + 1), plus << kIndexBits | (2 * k + 2)});
    }
    const std::uint32_t index = best & ((1u << kIndexBits) - 1);
    if (index == 0)
        return weights;
    std::int32_t& weight = weights[(index + 1) / 2 - 1];
    weight += index % 2 == 1 ? -std::int32_t{weight >= -16} : std::int32_t{weight < 16};
    return weights;
}

// The channel's next byte from its coded delta; cross is the last delta of
// whichever channel came before.
[[gnu::always_inline]] inline std::uint8_t
rar_predict_audio(Predictor& v, SampleBlock& block, std::int32_t& cross, std::uint32_t delta) {
    auto& d = v.history;
    const std::uint32_t slot = v.sampleCount++ % kAdaptInterval;
    d[3] = d[2];
    d[2] = d[1];
    d[1] = v.prevDelta - d[0];
    d[0] = v.prevDelta;
    std::int32_t predicted = 8 * v.prevByte + v.weights[0] * d[0] + v.weights[1] * d[1] +
                             v.weights[2] * d[2] + v.weights[3] * d[3] + v.weights[4] * cross;
    predicted = (predicted >> 3) & 0xFF;
    const std::int32_t value = predicted - static_cast<std::int32_t>(delta);

    block.errors[slot] = static_cast<std::int16_t>(asSigned8(static_cast<std::int32_t>(delta)) * 8);
    block.lastDeltas[kDeltaCarry + slot] = static_cast<std::int16_t>(d[0]);
    block.cross[slot] = static_cast<std::int16_t>(cross);

    v.prevDelta = cross = asSigned8(value - v.prevByte);
    v.prevByte = value;
    if (slot == kAdaptInterval - 1) [[unlikely]] {
        v.weights = adaptWeights(v.weights, block);
        std::copy_n(block.lastDeltas.end() - kDeltaCarry, kDeltaCarry, block.lastDeltas.begin());
    }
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

// The bits of a run of symbols in a 64-bit buffer, most significant first; a
// refill gives at least 56 bits without a branch, and a step (a symbol with its
// fields) takes at most 51, the fields after the symbol's code at most
// kMaxFieldBits. Its loads start at most eight bytes past the byte of the next
// bit, which the pad covers.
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
    // Refills only when fewer than `bits` are buffered: a step that takes a
    // single code then goes without the load on its path most of the time.
    void refillFor(std::uint32_t bits) {
        if (buffered < bits)
            refill();
    }
    Decoded decode(const DecodeTable& table) {
        const std::uint32_t quick = table.quick[buffer >> (64 - kQuickBits)];
        const Decoded decoded = quick >> kQuickLengthShift != 0
                                    ? Decoded{quick & kQuickSymbolMask, quick >> kQuickLengthShift}
                                    : lookUp(table, static_cast<std::uint32_t>(buffer >> 48));
        take(decoded.length);
        return decoded;
    }
    std::uint32_t read(std::uint32_t count) {
        if (count == 0)
            return 0;
        const auto value = static_cast<std::uint32_t>(buffer >> (64 - count));
        take(count);
        return value;
    }
    // True while the next bit lies before byte `end`. The buffered bits reach
    // less than eight bytes back from the next load, so this may say false up
    // to eight bytes early, which only ends a run sooner.
    bool before(std::uint32_t end) const {
        return static_cast<std::uint32_t>(next - unpack.input.data()) <= end;
    }
    BitCursor cursor() const { return {position() >> 3, position() & 7}; }

private:
    void take(std::uint32_t count) {
        buffer <<= count;
        buffered -= count;
    }
    std::uint32_t position() const {
        return static_cast<std::uint32_t>(next - unpack.input.data()) * 8 - buffered;
    }

    const std::uint8_t* next;
    std::uint64_t buffer = 0;
    std::uint32_t buffered = 0;
};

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

[[gnu::always_inline]] inline void copyFlat(std::uint8_t* target, const std::uint8_t* source,
                                            std::uint32_t length) {
    if (copyInSteps<16>(target, source, length) || copyInSteps<8>(target, source, length))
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
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        std::uint8_t* const window = unpack.window;
        for (;;) {
            bits.refillFor(kMaxCodeLength);
            const std::uint32_t symbol = bits.decode(unpack.mainCodes).symbol;
            if (symbol < 256) {
                window[start + written++] = static_cast<std::uint8_t>(symbol);
            } else {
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
            }
            if (written > limit || !bits.before(inputEnd) || wrapped)
                return false;
        }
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
    std::uint32_t lengthField(std::uint32_t index, std::uint32_t base) {
        return kLengthBase[index] + base + bits.read(kLengthExtra[index]);
    }

    void longMatch(std::uint32_t symbol) {
        const std::uint32_t length = lengthField(symbol - kMatchSymbol, 3);
        const std::uint32_t distIndex = bits.decode(unpack.distCodes).symbol;
        const std::uint32_t distance = kDistBase[distIndex] + 1 + bits.read(kDistExtra[distIndex]);
        recordMatch(length + newMatchBonus(distance), distance);
    }

    void recentMatch(std::uint32_t symbol) {
        const std::uint32_t age = symbol - kRecentSymbol; // 0: the newest distance
        const std::uint32_t distance = recentDist[(recentIndex - 1 - age) % 4];
        const std::uint32_t lengthIndex = bits.decode(unpack.lengthCodes).symbol;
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

// Audio symbols one after another, for as long as the main loop would only
// have passed them on: its checks (refill, end of data, flush, window end,
// entry end) are folded into two bounds fixed at the start of the run. The
// bit buffer, the cross delta and the channels' predictors live in locals
// meanwhile, which the byte writes into the window cannot touch; with the
// channel count fixed, one channel's predictor stays in registers.
template <std::uint32_t kChannels> class AudioRun {
public:
    AudioRun()
        : out(unpack.window + unpack.writePos), bits(unpack.bits), channel(unpack.channel),
          cross(unpack.crossDelta) {
        for (std::uint32_t c = 0; c < kChannels; ++c)
            predictors[c] = unpack.channels[c].predictor;
    }

    // Decodes until a bound is reached; returns true when a table read follows.
    // The channels take turns in rounds spelled out per channel, so that each
    // predictor has places of its own.
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        for (;;) {
            const bool stop = [&]<std::uint32_t... c>(std::integer_sequence<std::uint32_t, c...>) {
                return ((c >= channel && step<c>(limit, inputEnd)) || ...);
            }
            (std::make_integer_sequence<std::uint32_t, kChannels>{});
            if (stop)
                return newTables;
            channel = 0;
        }
    }

    void store() const {
        for (std::uint32_t c = 0; c < kChannels; ++c)
            unpack.channels[c].predictor = predictors[c];
        unpack.bits = bits.cursor();
        unpack.writePos += written;
        unpack.remaining -= written;
        unpack.channel = channel;
        unpack.crossDelta = cross;
    }

private:
    // One sample of channel c; true when the run ends after it, with `channel`
    // then at the channel that comes next.
    template <std::uint32_t c> bool step(std::uint32_t limit, std::uint32_t inputEnd) {
        bits.refillFor(kMaxCodeLength);
        const std::uint32_t symbol = bits.decode(unpack.audioCodes[c]).symbol;
        if (symbol == kAudioNewTablesSymbol) {
            newTables = true;
            channel = c;
            return true;
        }
        out[written++] = rar_predict_audio(predictors[c], unpack.channels[c].block, cross, symbol);
        if (written > limit || !bits.before(inputEnd)) {
            channel = c + 1 == kChannels ? 0 : c + 1;
            return true;
        }
        return false;
    }

    std::array<Predictor, kChannels> predictors;
    std::uint8_t* const out;
    RunBits bits;
    std::uint32_t channel;
    std::int32_t cross;
    std::uint32_t written = 0;
    bool newTables = false;
};

template <std::uint32_t kChannels>
bool decodeAudioRun(std::uint32_t limit, std::uint32_t inputEnd) {
    AudioRun<kChannels> run;
    const bool newTables = run.run(limit, inputEnd);
    run.store();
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
