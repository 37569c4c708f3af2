// Inside the extractor: the state of its RAR 2.0 decoder and the layouts of its tables, which
// the decoder's files share as rarextract_state.h is shared by the reader. The decoder follows
// the format exactly; speed comes from runs of symbols decoded under bounds fixed at the start
// of the run, so that they act as the main loop would symbol by symbol: codes of up to 12 bits
// found with one look-up, a 64-bit bit buffer, matches copied in 8- or 16-byte steps, and audio
// decoded a whole block of rounds at a time where the channels' blocks start together.
//
// Every write is bounded by the window and the output block, whatever the headers claim: the
// bit readers (rar_peek16 and the runs' RunBits, rar20bits.h) are the only code that touches
// packed bytes, and past the end of the data they hold they get zero bits.
#pragma once

#include "demo_engine/io/rar20format.h"
#include "demo_engine/io/rarextract_state.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace rarextract {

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

// Module-wide, a copy for every thread; constant-initialised, so that the other files reach it
// without a call to a thread-local initialiser.
extern thread_local constinit UnpackState unpack;

// ---- Between the decoder's files ----------------------------------------------------------

// Input (rar20unpack.cpp): the first fill of an entry, or a refill that keeps the last
// kInputCarry bytes.
void rar_fill_input(bool first);
// Code tables (rar20tables.cpp).
void rar_read_code_tables();
// Bounds of a run of symbols (rar20unpack.cpp): how many bytes it may write after its first,
// and the byte of the input before which its symbols must start.
std::uint32_t runLimit();
std::uint32_t runInputEnd();
// Runs of LZ symbols (rar20lzrun.cpp) and of audio symbols (rar20audiorun.cpp), each followed
// by the table read that ends it, if one does.
void decodeLzRun();
void decodeAudioRun();

} // namespace rarextract
