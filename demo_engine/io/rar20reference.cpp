// The RAR 2.0 decoder once more, written straight from the format as a reference for the fast
// one: one symbol per step, each code found by comparing the look-ahead with the limits of
// the canonical code lengths, audio predicted with plain sums, matches copied byte by byte
// through the window's mask. It shares nothing with the fast decoder but the format's
// constants and the reader's calls; the tests run every archive through both and compare.
//
// The method is LZ77 over a 1 MiB window with Huffman-coded symbols. Tables of code lengths
// stand in the stream and may be replaced at any symbol. In audio mode the symbols are the
// errors of an adaptive linear predictor, for up to four interleaved channels. A solid
// archive's entries carry the window, the tables, the recent distances and the audio state
// over from one entry to the next.
#include "demo_engine/io/rar20decodeloop.h"
#include "demo_engine/io/rar20format.h"
#include "demo_engine/io/rarextract_state.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rarextract {
namespace {

using namespace rarformat;

constexpr std::uint32_t kWindowMask = kWindowSize - 1;

// Packed bytes come in blocks of 8 KiB. A refill keeps the last 32 bytes of the block, so
// that the look-ahead at the block's end stays valid; it is due before a symbol past byte
// 8162, before a table read past 8167 and before a code length past 8187, which leaves room
// for the longest element read after each.
constexpr std::uint32_t kInputSize = 8192;
constexpr std::uint32_t kCarry = 32;
constexpr std::uint32_t kRefillBeforeSymbol = kInputSize - 30;
constexpr std::uint32_t kRefillBeforeTables = kInputSize - 25;
constexpr std::uint32_t kRefillBeforeLength = kInputSize - 5;

// The write position comes within this many bytes of bytes not copied out yet: flush, before
// the longest match (260 bytes) could overwrite them.
constexpr std::uint32_t kFlushMargin = 270;

constexpr std::uint32_t kTableLengths = kMaxChannels * kAudioSymbols; // 1028

// A canonical code: limits[n] is the first left-aligned 16-bit code that is longer than n
// bits, firstIndex[n] the place in `symbols` of the first symbol of length n; the symbols
// stand in order of code length, then of value.
struct Code {
    std::uint32_t symbolCount = 0;
    std::array<std::uint32_t, 16> limits{};
    std::array<std::uint32_t, 16> firstIndex{};
    std::array<std::uint32_t, kMainSymbols> symbols{};
};

struct Channel {
    std::array<std::int32_t, 5> weights{};
    std::array<std::int32_t, 4> history{}; // earlier deltas, newest first
    std::int32_t prevDelta = 0;
    std::array<std::uint32_t, 11> errorSums{};
    std::uint32_t sampleCount = 0;
    std::int32_t prevByte = 0;
};

struct Reference {
    std::uint8_t* window = nullptr;
    std::uint32_t writePos = 0;
    std::uint32_t flushPos = 0;
    std::int64_t remaining = 0; // bytes still to make, minus one

    std::array<std::uint8_t, kInputSize> input{};
    std::uint32_t inPos = 0; // the byte of the next bit
    std::uint32_t inBit = 0; // bits of it used, from the highest
    std::uint32_t inTop = 0; // bytes held

    Code levelCodes, mainCodes, distCodes, lengthCodes;
    std::array<Code, kMaxChannels> audioCodes;
    std::array<std::uint8_t, kTableLengths> oldLengths{};

    std::array<std::uint32_t, 4> recentDist{};
    std::uint32_t recentIndex = 0;
    std::uint32_t prevLength = 0;
    std::uint32_t prevDist = 0;

    bool audioMode = false;
    std::uint32_t channelCount = 1;
    std::uint32_t channel = 0;
    std::int32_t crossDelta = 0;
    std::array<Channel, kMaxChannels> channels{};
};

thread_local Reference ref;

// ---- Bit input -------------------------------------------------------------------------

// Past the bytes held, the input reads as zeros.
std::uint32_t inputByte(std::uint32_t index) {
    return index < ref.inTop ? ref.input[index] : 0;
}

// The next 16 bits, most significant first, without using them up.
std::uint32_t peek16() {
    const std::uint32_t three =
        inputByte(ref.inPos) << 16 | inputByte(ref.inPos + 1) << 8 | inputByte(ref.inPos + 2);
    return (three >> (8 - ref.inBit)) & 0xFFFF;
}

void skipBits(std::uint32_t count) {
    ref.inBit += count;
    ref.inPos += ref.inBit / 8;
    ref.inBit %= 8;
}

std::uint32_t readBits(std::uint32_t count) {
    const std::uint32_t value = peek16() >> (16 - count);
    skipBits(count);
    return value;
}

// Bits beyond the end of the packed data have been used: the data ended before the entry.
bool inputOverrun() {
    return ref.inPos > ref.inTop || (ref.inPos == ref.inTop && ref.inBit > 0);
}

void fillInput() {
    ref.inTop = rar_read_packed(ref.input.data(), kInputSize);
    ref.inPos = 0;
}

// The last 32 bytes move to the start, and the next bit with them. Only a full block can
// have more data after it.
void refillInput() {
    const bool wasFull = ref.inTop == kInputSize;
    const std::uint32_t kept =
        ref.inTop > kInputSize - kCarry ? ref.inTop - (kInputSize - kCarry) : 0;
    std::memmove(ref.input.data(), ref.input.data() + kInputSize - kCarry, kCarry);
    ref.inPos -= kInputSize - kCarry;
    ref.inTop = kept;
    if (wasFull)
        ref.inTop += rar_read_packed(ref.input.data() + kCarry, kInputSize - kCarry);
}

// ---- Code tables ------------------------------------------------------------------------

void buildCode(const std::uint8_t* lengths, Code& code, std::uint32_t count) {
    std::array<std::uint32_t, 16> lengthCount{};
    for (std::uint32_t i = 0; i < count; ++i)
        ++lengthCount[lengths[i] & 0x0F];
    lengthCount[0] = 0;
    code.limits[0] = 0;
    code.firstIndex[0] = 0;
    std::uint32_t codes = 0;
    for (std::uint32_t n = 1; n <= kMaxCodeLength; ++n) {
        codes = 2 * (codes + lengthCount[n]);
        const std::uint32_t limit = codes << (15 - n);
        code.limits[n] = limit > 0xFFFF ? 0xFFFF : limit;
        code.firstIndex[n] = code.firstIndex[n - 1] + lengthCount[n - 1];
    }
    std::array<std::uint32_t, 16> nextPlace = code.firstIndex;
    code.symbols.fill(0);
    for (std::uint32_t symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0)
            code.symbols[nextPlace[lengths[symbol]]++] = symbol;
    code.symbolCount = count;
}

// The code's length is the first n whose limit lies above the look-ahead; a code past the
// symbols in use (a damaged table) decodes as the first symbol.
std::uint32_t decodeSymbol(const Code& code) {
    const std::uint32_t bits = peek16() & 0xFFFE;
    std::uint32_t length = 1;
    while (length < kMaxCodeLength && bits >= code.limits[length])
        ++length;
    skipBits(length);
    std::uint32_t index =
        code.firstIndex[length] + ((bits - code.limits[length - 1]) >> (16 - length));
    if (index >= code.symbolCount)
        index = 0;
    return code.symbols[index];
}

// A table read: two bits of mode, in audio mode two of channel count, 19 four-bit lengths of
// the level code, then the code lengths of the new tables coded with it, as differences
// (mod 16) from the last table's where the second bit says so.
void readTables() {
    if (ref.inPos > kRefillBeforeTables)
        refillInput();
    const std::uint32_t head = peek16();
    ref.audioMode = (head & 0x8000) != 0;
    if ((head & 0x4000) == 0)
        ref.oldLengths.fill(0);
    skipBits(2);
    std::uint32_t tableSize = kLzTableSize;
    if (ref.audioMode) {
        ref.channelCount = ((head >> 12) & 3) + 1;
        if (ref.channel >= ref.channelCount)
            ref.channel = 0;
        skipBits(2);
        tableSize = ref.channelCount * kAudioSymbols;
    }

    std::array<std::uint8_t, kLevelSymbols> levelLengths{};
    for (auto& length : levelLengths)
        length = static_cast<std::uint8_t>(readBits(4));
    buildCode(levelLengths.data(), ref.levelCodes, kLevelSymbols);

    std::array<std::uint8_t, kTableLengths> lengths{};
    for (std::uint32_t i = 0; i < tableSize;) {
        if (ref.inPos > kRefillBeforeLength)
            refillInput();
        const std::uint32_t s = decodeSymbol(ref.levelCodes);
        if (s < 16) {
            lengths[i] = static_cast<std::uint8_t>((s + ref.oldLengths[i]) & 0x0F);
            ++i;
        } else if (s == 16) { // 3 to 6 copies of the previous length (0 at the start)
            const std::uint8_t previous = i > 0 ? lengths[i - 1] : 0;
            for (std::uint32_t n = 3 + readBits(2); n > 0 && i < tableSize; --n)
                lengths[i++] = previous;
        } else { // 17: 3 to 10 zero lengths, 18: 11 to 138
            const std::uint32_t zeros = s == 17 ? 3 + readBits(3) : 11 + readBits(7);
            for (std::uint32_t n = zeros; n > 0 && i < tableSize; --n)
                lengths[i++] = 0;
        }
    }

    if (ref.audioMode) {
        for (std::uint32_t c = 0; c < ref.channelCount; ++c)
            buildCode(lengths.data() + c * kAudioSymbols, ref.audioCodes[c], kAudioSymbols);
    } else {
        buildCode(lengths.data(), ref.mainCodes, kMainSymbols);
        buildCode(lengths.data() + kDistOffset, ref.distCodes, kDistSymbols);
        buildCode(lengths.data() + kLengthOffset, ref.lengthCodes, kLengthSymbols);
    }
    ref.oldLengths = lengths;
}

// ---- Window and output ----------------------------------------------------------------------

// Copies what was written since the last flush to the output, the part before the window's
// end first; only for the wanted entry, and never past its size.
void flushWindow() {
    if (reader.wanted) {
        const bool wraps = ref.writePos < ref.flushPos;
        const std::uint32_t first = (wraps ? kWindowSize : ref.writePos) - ref.flushPos;
        const std::uint32_t second = wraps ? ref.writePos : 0;
        if (std::uint64_t{reader.outputCount} + first + second > reader.header.unpSize) {
            rar_log("Fatal! Buffer overrun during decompression!");
            ref.remaining = -1;
        } else {
            std::memcpy(reader.output.get() + reader.outputCount, ref.window + ref.flushPos, first);
            std::memcpy(reader.output.get() + reader.outputCount + first, ref.window, second);
            reader.outputCount += first + second;
        }
    }
    ref.flushPos = ref.writePos;
}

void putByte(std::uint8_t byte) {
    ref.window[ref.writePos++] = byte;
    --ref.remaining;
}

// Byte by byte, so that a distance shorter than the length repeats the pattern.
void copyMatch(std::uint32_t length, std::uint32_t distance) {
    ref.remaining -= length;
    for (std::uint32_t i = 0; i < length; ++i) {
        ref.window[ref.writePos] = ref.window[(ref.writePos - distance) & kWindowMask];
        ref.writePos = (ref.writePos + 1) & kWindowMask;
    }
}

void newMatch(std::uint32_t length, std::uint32_t distance) {
    ref.prevLength = length;
    ref.prevDist = distance;
    ref.recentDist[ref.recentIndex++ % 4] = distance;
    copyMatch(length, distance);
}

// ---- LZ symbols -----------------------------------------------------------------------------

std::uint32_t matchLength(std::uint32_t lengthClass, std::uint32_t base) {
    std::uint32_t length = kLengthBase[lengthClass] + base;
    if (kLengthExtra[lengthClass] != 0)
        length += readBits(kLengthExtra[lengthClass]);
    return length;
}

void decodeLzSymbol() {
    const std::uint32_t s = decodeSymbol(ref.mainCodes);
    if (s < 256) {
        putByte(static_cast<std::uint8_t>(s));
    } else if (s >= 270) { // a new match: length class, then distance class
        std::uint32_t length = matchLength(s - 270, 3);
        const std::uint32_t d = decodeSymbol(ref.distCodes);
        std::uint32_t distance = kDistBase[d] + 1;
        if (kDistExtra[d] != 0)
            distance += readBits(kDistExtra[d]);
        // Far matches are longer than coded.
        if (distance >= 0x2000)
            ++length;
        if (distance >= 0x40000)
            ++length;
        newMatch(length, distance);
    } else if (s == 269) {
        readTables();
    } else if (s == 256) { // the last match again; its distance counts as the newest once more
        ref.recentDist[ref.recentIndex++ % 4] = ref.prevDist;
        copyMatch(ref.prevLength, ref.prevDist);
    } else if (s <= 260) { // a recent distance, 257 the newest
        const std::uint32_t distance = ref.recentDist[(ref.recentIndex - (s - 256)) % 4];
        std::uint32_t length = matchLength(decodeSymbol(ref.lengthCodes), 2);
        if (distance >= 0x101)
            ++length;
        if (distance >= 0x2000)
            ++length;
        if (distance >= 0x40000)
            ++length;
        newMatch(length, distance);
    } else { // 261 to 268: a short match of two bytes
        const std::uint32_t i = s - 261;
        newMatch(2, kShortBase[i] + 1 + readBits(kShortExtra[i]));
    }
}

// ---- Audio symbols --------------------------------------------------------------------------

std::int32_t signedByte(std::int32_t value) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// The channel's next byte from its coded error `delta`.
std::uint8_t predictAudio(Channel& v, std::uint32_t delta) {
    ++v.sampleCount;
    auto& d = v.history;
    d[3] = d[2];
    d[2] = d[1];
    d[1] = v.prevDelta - d[0];
    d[0] = v.prevDelta;
    const auto& w = v.weights;
    std::int32_t p = 8 * v.prevByte + w[0] * d[0] + w[1] * d[1] + w[2] * d[2] + w[3] * d[3] +
                     w[4] * ref.crossDelta;
    p = (p >> 3) & 0xFF;
    const std::int32_t c = p - static_cast<std::int32_t>(delta);

    // How far off each weight's one-step change would have been.
    const std::int32_t e = signedByte(static_cast<std::int32_t>(delta)) * 8;
    const std::array<std::int32_t, 5> inputs = {d[0], d[1], d[2], d[3], ref.crossDelta};
    v.errorSums[0] += static_cast<std::uint32_t>(std::abs(e));
    for (std::uint32_t k = 0; k < 5; ++k) {
        v.errorSums[1 + 2 * k] += static_cast<std::uint32_t>(std::abs(e - inputs[k]));
        v.errorSums[2 + 2 * k] += static_cast<std::uint32_t>(std::abs(e + inputs[k]));
    }

    v.prevDelta = ref.crossDelta = signedByte(c - v.prevByte);
    v.prevByte = c;

    // Every 32 samples the weight whose step would have made the smallest error takes it;
    // ties keep the lower index, and the weights stay within -17 to 16.
    if (v.sampleCount % 32 == 0) {
        std::uint32_t smallest = 0;
        for (std::uint32_t k = 1; k < 11; ++k)
            if (v.errorSums[k] < v.errorSums[smallest])
                smallest = k;
        v.errorSums.fill(0);
        if (smallest % 2 == 1 && v.weights[(smallest - 1) / 2] >= -16)
            --v.weights[(smallest - 1) / 2];
        else if (smallest != 0 && smallest % 2 == 0 && v.weights[smallest / 2 - 1] < 16)
            ++v.weights[smallest / 2 - 1];
    }
    return static_cast<std::uint8_t>(c & 0xFF);
}

void decodeAudioSymbol() {
    const std::uint32_t s = decodeSymbol(ref.audioCodes[ref.channel]);
    if (s == kAudioNewTablesSymbol) {
        readTables();
        return;
    }
    putByte(predictAudio(ref.channels[ref.channel], s));
    if (++ref.channel == ref.channelCount)
        ref.channel = 0;
}

// ---- The entry ------------------------------------------------------------------------------

// An entry that continues a solid state keeps everything but its bit position.
void resetForEntry(bool continuesSolid) {
    ref.inPos = 0;
    ref.inBit = 0;
    if (continuesSolid)
        return;
    ref.channels = {};
    ref.recentDist = {};
    ref.channel = 0;
    ref.crossDelta = 0;
    ref.recentIndex = 0;
    ref.prevLength = 0;
    ref.prevDist = 0;
    std::memset(ref.window, 0, kWindowSize);
    ref.oldLengths.fill(0);
    ref.flushPos = 0;
    ref.writePos = 0;
}

} // namespace

void referenceUnpack20(std::uint8_t* window) {
    ref.window = window;
    const bool continuesSolid = (reader.header.flags & kFileSolid) != 0;
    resetForEntry(continuesSolid);
    fillInput();
    if (!continuesSolid)
        readTables();
    ref.remaining = std::int64_t{reader.header.unpSize} - 1;
    while (ref.remaining >= 0) {
        ref.writePos &= kWindowMask;
        if (ref.inPos > kRefillBeforeSymbol)
            refillInput();
        if (inputOverrun())
            break;
        if (((ref.flushPos - ref.writePos) & kWindowMask) < kFlushMargin &&
            ref.flushPos != ref.writePos)
            flushWindow();
        if (ref.audioMode)
            decodeAudioSymbol();
        else
            decodeLzSymbol();
    }
    // A table change that closes the entry is in force for the next entry of a solid archive.
    if (ref.inTop >= ref.inPos + 5) {
        if (ref.audioMode ? decodeSymbol(ref.audioCodes[ref.channel]) == kAudioNewTablesSymbol
                          : decodeSymbol(ref.mainCodes) == kNewTablesSymbol)
            readTables();
    }
    flushWindow();
}

} // namespace rarextract
