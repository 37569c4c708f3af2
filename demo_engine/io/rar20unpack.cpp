// The RAR 2.0 decoder's main loop, as the format states it: before every run of symbols it
// refills the input, stops at the end of the packed data and flushes the window when the write
// position comes near bytes not yet copied out. Its input, its window and the rest of its state
// are in rar20unpack_state.h; the reference decoder beside it is rar20reference.cpp.
#include "demo_engine/io/rar20bits.h"
#include "demo_engine/io/rar20decodeloop.h"

#include <algorithm>
#include <cstring>

namespace rarextract {

thread_local constinit UnpackState unpack;

namespace {

void clearInputPad() {
    std::memset(unpack.input.data() + unpack.inTop, 0, kInputPad);
}

} // namespace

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

namespace {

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
    clearWindow(unpack.window);
    unpack.oldLengths.fill(0);
    unpack.flushPos = 0;
    unpack.writePos = 0;
}

} // namespace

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

namespace {

DecodeLoop decodeLoop = DecodeLoop::Runs;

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

void clearWindow(std::uint8_t* window) {
    std::memset(window, 0, unpack.cleanFrom);
    unpack.cleanFrom = 0;
}

void rar_unpack20(std::uint8_t* window) {
    if (decodeLoop == DecodeLoop::Reference) {
        referenceUnpack20(window);
        unpack.cleanFrom = kWindowSize; // the reference leaves no account of what it wrote
        return;
    }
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
        if (inputOverrun())
            break;
        if (((unpack.flushPos - unpack.writePos) & kWindowMask) < kFlushMargin &&
            unpack.flushPos != unpack.writePos)
            rar_flush_window();
        if (unpack.audioMode)
            decodeAudioRun();
        else
            decodeLzRun();
    }
    rar_final_table_check();
    rar_flush_window();
}

} // namespace rarextract
