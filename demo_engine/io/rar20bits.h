// The RAR 2.0 decoder's bit input: the 16-bit look-ahead of the format and the 64-bit buffer
// of the runs, with the decoding of one code through a table's quick entries or its limits.
#pragma once

#include "demo_engine/io/rar20unpack_state.h"

#include <cstring>

namespace rarextract {

inline std::uint32_t readBe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

inline std::uint64_t readBe64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return __builtin_bswap64(value);
}

// ---- Bit input ----------------------------------------------------------------------

// The one place that touches packed bytes: past the bytes held it yields zeros.
inline std::uint32_t inputByte(std::uint32_t index) {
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

inline void rar_skip_bits(std::uint32_t count, BitCursor& at = unpack.bits) {
    at.inBit += count;
    at.inPos += at.inBit / 8;
    at.inBit %= 8;
}

inline std::uint32_t readBits(std::uint32_t count) {
    const std::uint32_t value = rar_peek16() >> (16 - count);
    rar_skip_bits(count);
    return value;
}

// True once the decoder has used bits beyond the end of the packed data.
inline bool inputOverrun() {
    return unpack.bits.inPos > unpack.inTop ||
           (unpack.bits.inPos == unpack.inTop && unpack.bits.inBit > 0);
}

// ---- Decoding a code ---------------------------------------------------------------------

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
    // Two shifts, so that a field of no bits reads 0 without a branch.
    std::uint32_t read(std::uint32_t count) {
        const auto value = static_cast<std::uint32_t>(buffer >> 1 >> (63 - count));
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

} // namespace rarextract
