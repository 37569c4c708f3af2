// The RAR 2.0 decoder's code tables: canonical codes from their lengths, a quick table for
// the codes of up to kQuickBits bits, and the table read that codes the lengths themselves.
#include "demo_engine/io/rar20bits.h"

#include <algorithm>
#include <cstring>

namespace rarextract {
namespace {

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
    std::uint32_t read(std::uint32_t count) { return readBits(count); }
};

// Whether the lengths of a table of `tableSize` can be read without a refill
// and within the packed data however they are coded: each element takes at
// most a code and a 7-bit field, and a run's buffer reads eight bytes ahead.
bool lengthsFitInBuffer(std::uint32_t tableSize) {
    constexpr std::uint32_t kMaxElementBits = kMaxCodeLength + 7;
    const std::uint32_t end = unpack.bits.inPos + (tableSize * kMaxElementBits + 7) / 8 + 8;
    return end <= kRefillInTables && end <= unpack.inTop;
}

} // namespace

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
        length = static_cast<std::uint8_t>(readBits(4));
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

} // namespace rarextract
