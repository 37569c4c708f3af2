// RAR 2.0 stream encoder. LZ coding: a lazy parse over hash chains, with the recent-distance,
// repeat and short-match commands wherever they cost less than a new match, then the command
// stream cut into blocks whose own Huffman tables pay for themselves. Audio coding: each
// byte's difference from the decoder's predictor, one table per channel. Both mirror the
// decoder's state exactly; compression ratio comes before speed.
#include "tools/lib/rarwriter/Rar20Encoder.h"

#include "demo_engine/io/rar20format.h"
#include "tools/lib/rarwriter/BitWriter.h"
#include "tools/lib/rarwriter/Huffman.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

using namespace rarformat;
using rarwriter::BitWriter;

// The longest length code the length classes reach: 224 plus 5 extra bits.
constexpr std::uint32_t kMaxLengthCode = 255;

// Tuning of the writer, not of the format.
constexpr int kChainDepth = 256;
constexpr std::uint32_t kGoodLength = 12;  // a match this long cuts the rest of the search...
constexpr int kGoodDepth = 32;             // ...to this many candidates
constexpr std::uint32_t kNiceLength = 128; // a match this long ends the search
constexpr std::uint32_t kLazyLimit = 8;    // shorter matches are checked against the next byte
constexpr std::size_t kLzChunk = 4096;     // commands per candidate block of the table planner
constexpr std::size_t kAudioChunk = 8192;  // bytes per candidate block in audio mode
constexpr std::size_t kAudioMinimum = 64;  // smaller entries are never tried as audio
constexpr std::size_t kAudioSample = 128 * 1024; // bytes coded both ways to choose

template <class Table> std::size_t slotOf(const Table& base, std::uint32_t value) {
    return static_cast<std::size_t>(std::upper_bound(base.begin(), base.end(), value) -
                                    base.begin()) -
           1;
}

// The same lookups by table and by bit arithmetic, for the match finder's inner loop.
const std::array<std::uint8_t, 256> kLengthSlot = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::uint32_t code = 0; code < t.size(); ++code) {
        t[code] = static_cast<std::uint8_t>(slotOf(kLengthBase, code));
    }
    return t;
}();

std::size_t lengthSlot(std::uint32_t code) {
    return kLengthSlot[code];
}

// Below entry 36 the classes halve each power of two; above it they are 65536 wide.
std::size_t distSlot(std::uint32_t distance) {
    const std::uint32_t x = distance - 1;
    if (x < 4) {
        return x;
    }
    if (x >= kDistBase[36]) {
        return 36 + ((x - kDistBase[36]) >> 16);
    }
    const int bits = 31 - std::countl_zero(x);
    return static_cast<std::size_t>(2 * bits + ((x >> (bits - 1)) & 1));
}

// One decoder command: a main symbol with its extra bits, then for matches with a distance
// class or recent matches with a length class, a second symbol with its extra bits.
struct Command {
    std::uint16_t main = 0;
    std::uint16_t extraB = 0;
    std::uint8_t second = 0;
    std::uint8_t extraA = 0;
    std::uint8_t bitsA = 0;
    std::uint8_t bitsB = 0;

    bool hasSecond() const {
        return main >= kMatchSymbol || (main >= kRecentSymbol && main < kShortSymbol);
    }
    std::size_t secondPosition() const {
        return (main >= kMatchSymbol ? kDistOffset : kLengthOffset) + second;
    }
};

Command newMatchCommand(std::uint32_t length, std::uint32_t distance) {
    const std::uint32_t code = length - 3 - newMatchBonus(distance);
    const std::size_t lengthSlot = ::lengthSlot(code);
    const std::size_t distSlot = ::distSlot(distance);
    Command c;
    c.main = static_cast<std::uint16_t>(kMatchSymbol + lengthSlot);
    c.extraA = static_cast<std::uint8_t>(code - kLengthBase[lengthSlot]);
    c.bitsA = kLengthExtra[lengthSlot];
    c.second = static_cast<std::uint8_t>(distSlot);
    c.extraB = static_cast<std::uint16_t>(distance - 1 - kDistBase[distSlot]);
    c.bitsB = kDistExtra[distSlot];
    return c;
}

Command recentCommand(int slot, std::uint32_t length, std::uint32_t distance) {
    const std::uint32_t code = length - 2 - recentMatchBonus(distance);
    const std::size_t lengthSlot = ::lengthSlot(code);
    Command c;
    c.main = static_cast<std::uint16_t>(kRecentSymbol + slot);
    c.second = static_cast<std::uint8_t>(lengthSlot);
    c.extraB = static_cast<std::uint16_t>(code - kLengthBase[lengthSlot]);
    c.bitsB = kLengthExtra[lengthSlot];
    return c;
}

Command shortCommand(std::uint32_t distance) {
    const std::size_t slot = slotOf(kShortBase, distance - 1);
    Command c;
    c.main = static_cast<std::uint16_t>(kShortSymbol + slot);
    c.extraA = static_cast<std::uint8_t>(distance - 1 - kShortBase[slot]);
    c.bitsA = kShortExtra[slot];
    return c;
}

// Costs in sixteenths of a bit, for choosing between matches before any table exists.
constexpr int kBit = 16;

int log2Sixteenths(std::uint64_t x) {
    static constexpr int kFraction[16] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    const int msb = 63 - std::countl_zero(x);
    const int fraction = static_cast<int>(((x << (63 - msb)) >> 59) & 15);
    return msb * kBit + kFraction[fraction];
}

// Order-0 entropy per byte plus a little overhead: what a literal costs about.
int literalCost(std::span<const std::uint8_t> data) {
    if (data.empty()) {
        return 8 * kBit;
    }
    std::array<std::uint64_t, 256> counts{};
    for (std::uint8_t b : data) {
        ++counts[b];
    }
    const int logTotal = log2Sixteenths(data.size());
    std::uint64_t sum = 0;
    for (std::uint64_t c : counts) {
        if (c != 0) {
            sum += c * static_cast<std::uint64_t>(logTotal - log2Sixteenths(c));
        }
    }
    return std::clamp(static_cast<int>(sum / data.size()) + kBit / 2, 2 * kBit, 9 * kBit);
}

enum class MatchKind { None, Repeat, Recent, Short, New };

struct Choice {
    MatchKind kind = MatchKind::None;
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    int slot = 0;
    int saving = 0; // against coding the bytes as literals
};

class LzParser {
public:
    LzParser(MatchFinder& matchFinder, Rar20Encoder::MatchState& match, int literal)
        : finder(matchFinder), matchState(match), literalCost(literal) {}

    // Parses positions start to end into commands, lazily: a match is put off by one byte
    // when the next position offers a better one.
    void parse(std::uint32_t start, std::uint32_t end, std::vector<Command>& commands,
               std::uint64_t& extraBits) {
        std::uint32_t pos = start;
        Choice current = bestAt(pos, end);
        while (pos < end) {
            if (current.kind != MatchKind::None && current.length < kLazyLimit && pos + 1 < end) {
                const Choice next = bestAt(pos + 1, end);
                if (next.saving > current.saving) {
                    commands.push_back(Command{finder.byteAt(pos)});
                    ++pos;
                    current = next;
                    continue;
                }
            }
            if (current.kind == MatchKind::None) {
                commands.push_back(Command{finder.byteAt(pos)});
                ++pos;
            } else {
                commands.push_back(commandFor(current));
                extraBits += commands.back().bitsA + commands.back().bitsB;
                pos += current.length;
            }
            current = bestAt(pos, end);
        }
    }

private:
    Command commandFor(const Choice& c) {
        Command command;
        switch (c.kind) {
        case MatchKind::Repeat:
            command.main = kRepeatSymbol;
            break;
        case MatchKind::Recent:
            command = recentCommand(c.slot, c.length, c.distance);
            break;
        case MatchKind::Short:
            command = shortCommand(c.distance);
            break;
        default:
            command = newMatchCommand(c.length, c.distance);
            break;
        }
        // Every match command, a repeat too, files its distance as the newest recent one.
        matchState.recent[matchState.recentIndex & 3] = c.distance;
        ++matchState.recentIndex;
        matchState.prevLength = c.length;
        matchState.prevDistance = c.distance;
        return command;
    }

    void consider(Choice& best, MatchKind kind, std::uint32_t length, std::uint32_t distance,
                  int cost, int slot = 0) const {
        const int saving = static_cast<int>(length) * literalCost - cost;
        if (saving > best.saving) {
            best = Choice{kind, length, distance, slot, saving};
        }
    }

    Choice bestAt(std::uint32_t pos, std::uint32_t end) {
        finder.insertUpTo(pos);
        Choice best;
        const std::uint32_t available = end - pos;
        if (available < 2) {
            return best;
        }
        const std::uint32_t reach = finder.reach(pos);
        const std::uint32_t prevLength = matchState.prevLength;
        const std::uint32_t prevDistance = matchState.prevDistance;
        if (prevLength != 0 && prevDistance <= reach && prevLength <= available &&
            finder.matchLength(pos, prevDistance, prevLength) == prevLength) {
            consider(best, MatchKind::Repeat, prevLength, prevDistance, 5 * kBit);
        }
        for (int slot = 0; slot < 4; ++slot) {
            const std::uint32_t d = matchState.recent[(matchState.recentIndex - 1 - slot) & 3];
            if (d == 0 || d > reach) {
                continue;
            }
            const std::uint32_t bonus = recentMatchBonus(d);
            const std::uint32_t length =
                finder.matchLength(pos, d, std::min(available, kMaxLengthCode + 2 + bonus));
            if (length >= 2 + bonus) {
                consider(best, MatchKind::Recent, length, d,
                         (9 + kLengthExtra[lengthSlot(length - 2 - bonus)]) * kBit, slot);
            }
            if (length >= 2 && d <= 256) {
                consider(best, MatchKind::Short, 2, d,
                         (7 + kShortExtra[slotOf(kShortBase, d - 1)]) * kBit);
            }
        }
        int budget = kChainDepth;
        bool cut = false;
        finder.forEachCandidate(pos, kChainDepth, [&](std::uint32_t d) {
            if (!cut && best.length >= kGoodLength) {
                cut = true;
                budget = std::min(budget, kGoodDepth);
            }
            // Older candidates lie farther back: only a longer match can do better.
            if (--budget < 0 || best.length >= available) {
                return false;
            }
            if (best.length >= 3 && !finder.reaches(pos, d, best.length)) {
                return true;
            }
            const std::uint32_t bonus = newMatchBonus(d);
            const std::uint32_t length =
                finder.matchLength(pos, d, std::min(available, kMaxLengthCode + 3 + bonus));
            if (length >= 3 + bonus) {
                consider(
                    best, MatchKind::New, length, d,
                    (12 + kLengthExtra[lengthSlot(length - 3 - bonus)] + kDistExtra[distSlot(d)]) *
                        kBit);
            } else if (length == 2 && d <= 256) {
                consider(best, MatchKind::Short, 2, d,
                         (7 + kShortExtra[slotOf(kShortBase, d - 1)]) * kBit);
            }
            return length < kNiceLength;
        });
        return best;
    }

    MatchFinder& finder;
    Rar20Encoder::MatchState& matchState;
    int literalCost;
};

// Which tables a block needs: the three LZ tables, or one per audio channel.
struct Layout {
    bool audio = false;
    int channels = 1;

    std::size_t size() const { return audio ? channels * kAudioSymbols : kLzTableSize; }

    template <class Visit> void forEachTable(Visit&& visit) const {
        if (audio) {
            for (int c = 0; c < channels; ++c) {
                visit(c * kAudioSymbols, kAudioSymbols);
            }
        } else {
            visit(std::size_t{0}, kMainSymbols);
            visit(kDistOffset, kLengthOffset - kDistOffset);
            visit(kLengthOffset, kLzTableSize - kLengthOffset);
        }
    }
};

// Code lengths for a block's counts. The new-tables symbol of every table that can end a
// block always gets a code, and so does symbol 0: a harmless symbol the decoder may read
// from the cipher's padding when it looks past the end of an entry.
std::vector<std::uint8_t> lengthsFor(const std::vector<std::uint32_t>& counts, Layout layout) {
    std::vector<std::uint8_t> lengths(layout.size(), 0);
    layout.forEachTable([&](std::size_t offset, std::size_t size) {
        std::vector<std::uint32_t> c(counts.begin() + offset, counts.begin() + offset + size);
        if (layout.audio) {
            ++c[0];
            ++c[kAudioNewTablesSymbol];
        } else if (offset == 0) {
            ++c[0];
            ++c[kNewTablesSymbol];
        }
        const std::vector<std::uint8_t> l = huffmanLengths(c);
        std::copy(l.begin(), l.end(), lengths.begin() + offset);
    });
    return lengths;
}

std::vector<std::uint16_t> codesFor(const std::vector<std::uint8_t>& lengths, Layout layout) {
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    layout.forEachTable([&](std::size_t offset, std::size_t size) {
        const std::vector<std::uint16_t> c =
            canonicalCodes(std::span(lengths).subspan(offset, size));
        std::copy(c.begin(), c.end(), codes.begin() + offset);
    });
    return codes;
}

struct LevelItem {
    std::uint8_t symbol;
    std::uint8_t extraBits;
    std::uint8_t extra;
};

// A table read as level symbols: lengths coded as differences from base, runs of zeros
// and repeats of the previous length.
struct TableCode {
    std::vector<LevelItem> items;
    std::vector<std::uint8_t> levelLengths;
    std::uint64_t bits = 0;
};

std::size_t runLength(const std::vector<std::uint8_t>& lengths, std::size_t i, std::uint8_t value,
                      std::size_t limit) {
    std::size_t n = 0;
    while (i + n < lengths.size() && n < limit && lengths[i + n] == value) {
        ++n;
    }
    return n;
}

TableCode codeTable(const std::vector<std::uint8_t>& lengths, std::span<const std::uint8_t> base) {
    TableCode t;
    for (std::size_t i = 0; i < lengths.size();) {
        const std::uint8_t length = lengths[i];
        if (length == 0) {
            const std::size_t zeros = runLength(lengths, i, 0, 138);
            if (zeros >= 11) {
                t.items.push_back({kLevelLongZeros, 7, static_cast<std::uint8_t>(zeros - 11)});
                i += zeros;
                continue;
            }
            if (zeros >= 3) {
                t.items.push_back({kLevelZeros, 3, static_cast<std::uint8_t>(zeros - 3)});
                i += zeros;
                continue;
            }
        } else if (i > 0 && lengths[i - 1] == length) {
            const std::size_t repeats = runLength(lengths, i, length, 6);
            if (repeats >= 3) {
                t.items.push_back({kLevelRepeat, 2, static_cast<std::uint8_t>(repeats - 3)});
                i += repeats;
                continue;
            }
        }
        t.items.push_back({static_cast<std::uint8_t>((length - base[i]) & 15), 0, 0});
        ++i;
    }
    std::vector<std::uint32_t> counts(kLevelSymbols, 0);
    for (const LevelItem& item : t.items) {
        ++counts[item.symbol];
    }
    t.levelLengths = huffmanLengths(counts);
    t.bits = 4 + 4 * kLevelSymbols;
    for (const LevelItem& item : t.items) {
        t.bits += t.levelLengths[item.symbol] + item.extraBits;
    }
    return t;
}

struct Block {
    std::size_t begin = 0; // first command or byte
    std::size_t end = 0;
    std::vector<std::uint32_t> counts;
    std::uint64_t bits = 0; // coded symbols and table, without extra bits
    std::vector<std::uint8_t> lengths;
    bool inherit = false; // coded with the tables already in force
};

std::uint64_t blockBits(const std::vector<std::uint32_t>& counts, Layout layout) {
    const std::vector<std::uint8_t> lengths = lengthsFor(counts, layout);
    const std::vector<std::uint8_t> zeros(lengths.size(), 0);
    return codedBits(counts, lengths) + codeTable(lengths, zeros).bits;
}

// Splits the stream into blocks with tables of their own where that pays: neighbouring
// chunks are merged while one table for both costs less than two.
std::vector<Block> planBlocks(std::vector<Block> chunks, Layout layout) {
    std::vector<Block> blocks;
    for (Block& chunk : chunks) {
        chunk.bits = blockBits(chunk.counts, layout);
        if (!blocks.empty()) {
            Block& last = blocks.back();
            std::vector<std::uint32_t> merged = last.counts;
            for (std::size_t s = 0; s < merged.size(); ++s) {
                merged[s] += chunk.counts[s];
            }
            const std::uint64_t mergedBits = blockBits(merged, layout);
            if (mergedBits <= last.bits + chunk.bits) {
                last.counts = std::move(merged);
                last.bits = mergedBits;
                last.end = chunk.end;
                continue;
            }
        }
        blocks.push_back(std::move(chunk));
    }
    for (Block& block : blocks) {
        block.lengths = lengthsFor(block.counts, layout);
    }
    return blocks;
}

// The first block keeps the tables in force when they code it about as well as new ones.
void inheritTables(std::vector<Block>& blocks, const std::vector<std::uint8_t>& current) {
    Block& first = blocks.front();
    for (std::size_t s = 0; s < first.counts.size(); ++s) {
        if (first.counts[s] != 0 && current[s] == 0) {
            return;
        }
    }
    const std::uint64_t oldBits = codedBits(first.counts, current);
    if (oldBits <= first.bits + kMaxCodeLength) {
        first.inherit = true;
        first.bits = oldBits;
        first.lengths = current;
    }
}

std::uint64_t totalBits(const std::vector<Block>& blocks) {
    std::uint64_t bits = 0;
    for (const Block& b : blocks) {
        bits += b.bits;
    }
    return bits;
}

// Counts per chunk; an empty entry still gets one block when the decoder expects a table.
template <class Count>
std::vector<Block> chunkCounts(std::size_t items, std::size_t chunkSize, Layout layout,
                               Count&& count) {
    std::vector<Block> chunks;
    for (std::size_t begin = 0; begin < items || (begin == 0 && chunks.empty());
         begin += chunkSize) {
        Block chunk;
        chunk.begin = begin;
        chunk.end = std::min(items, begin + chunkSize);
        chunk.counts.assign(layout.size(), 0);
        for (std::size_t i = chunk.begin; i < chunk.end; ++i) {
            count(chunk.counts, i);
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

struct LzPlan {
    std::vector<Command> commands;
    std::vector<Block> blocks;
    Rar20Encoder::MatchState match;
    std::uint64_t bits = 0;
};

struct AudioPlan {
    int channels = 0;
    std::vector<std::uint8_t> deltas;
    std::vector<Block> blocks;
    Rar20Encoder::AudioState audio;
    std::uint64_t bits = 0;
};

// Deltas of the bytes against the decoder's prediction, the channels taking turns from
// channel 0; the state goes on as the decoder's does.
std::vector<std::uint8_t> audioDeltas(std::span<const std::uint8_t> data, int channels,
                                      Rar20Encoder::AudioState& state) {
    std::vector<std::uint8_t> deltas(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        AudioChannelState& v = state.channels[i % channels];
        const std::int32_t predicted = beginAudioSample(v, state.crossDelta);
        const std::int32_t delta = (predicted - data[i]) & 0xFF;
        endAudioSample(v, state.crossDelta, predicted, delta);
        deltas[i] = static_cast<std::uint8_t>(delta);
    }
    return deltas;
}

// Where the delta of byte i counts: in the table of its channel.
std::size_t audioPosition(std::size_t i, int channels, std::uint8_t delta) {
    return (i % channels) * kAudioSymbols + delta;
}

AudioPlan planAudio(std::span<const std::uint8_t> data, int channels,
                    const Rar20Encoder::AudioState& start) {
    AudioPlan plan;
    plan.channels = channels;
    plan.audio = start;
    plan.deltas = audioDeltas(data, channels, plan.audio);
    const Layout layout{true, channels};
    plan.blocks = planBlocks(chunkCounts(data.size(), kAudioChunk, layout,
                                         [&](std::vector<std::uint32_t>& counts, std::size_t i) {
                                             ++counts[audioPosition(i, channels, plan.deltas[i])];
                                         }),
                             layout);
    return plan;
}

std::vector<Block> lzChunks(const std::vector<Command>& commands) {
    return chunkCounts(commands.size(), kLzChunk, Layout{false, 1},
                       [&](std::vector<std::uint32_t>& counts, std::size_t i) {
                           const Command& c = commands[i];
                           ++counts[c.main];
                           if (c.hasSecond()) {
                               ++counts[c.secondPosition()];
                           }
                       });
}

// Quick estimates on a sample, to choose between LZ and audio coding without planning both.
std::uint64_t lzSampleBits(const std::vector<Command>& commands, std::uint64_t extraBits) {
    std::vector<std::uint32_t> counts(kLzTableSize, 0);
    for (const Block& chunk : lzChunks(commands)) {
        for (std::size_t s = 0; s < counts.size(); ++s) {
            counts[s] += chunk.counts[s];
        }
    }
    return codedBits(counts, lengthsFor(counts, Layout{false, 1})) + extraBits;
}

std::uint64_t audioSampleBits(std::span<const std::uint8_t> sample, int channels,
                              Rar20Encoder::AudioState state) {
    std::vector<std::uint32_t> counts(channels * kAudioSymbols, 0);
    const std::vector<std::uint8_t> deltas = audioDeltas(sample, channels, state);
    for (std::size_t i = 0; i < deltas.size(); ++i) {
        ++counts[audioPosition(i, channels, deltas[i])];
    }
    return codedBits(counts, lengthsFor(counts, Layout{true, channels}));
}

struct Coding {
    LzPlan lz;
    AudioPlan audio;
    bool useAudio = false;
};

// Plans the entry as LZ, as audio, or, automatically, as whichever codes smaller: a sample
// at the start is coded both ways; a clear verdict decides, a close one has both codings
// planned in full. The encoder's state is only read, apart from the match finder's chains.
Coding planCoding(MatchFinder& finder, const Rar20Encoder::MatchState& match,
                  const Rar20Encoder::AudioState& audioState,
                  const Rar20Encoder::TableState& tables, std::span<const std::uint8_t> data,
                  int audioChannels, std::uint32_t start, std::uint32_t end) {
    Coding coding;
    LzPlan& lz = coding.lz;
    AudioPlan& audio = coding.audio;
    int channels = std::max(audioChannels, 0);
    bool wantLz = audioChannels <= 0;
    lz.match = match;
    LzParser parser(finder, lz.match, literalCost(data));
    if (audioChannels == kRarAudioAuto && data.size() >= kAudioMinimum) {
        const std::size_t sampleSize = std::min(data.size(), kAudioSample);
        const std::uint32_t sampleEnd = start + static_cast<std::uint32_t>(sampleSize);
        parser.parse(start, sampleEnd, lz.commands, lz.bits);
        const std::uint64_t lzBits = lzSampleBits(lz.commands, lz.bits);
        std::uint64_t audioBits = 0;
        for (int n = 1; n <= 4; ++n) {
            const std::uint64_t bits = audioSampleBits(data.first(sampleSize), n, audioState);
            if (n == 1 || bits < audioBits) {
                audioBits = bits;
                channels = n;
            }
        }
        wantLz = audioBits * 100 >= lzBits * 97;
        if (audioBits * 100 > lzBits * 110) {
            channels = 0;
        }
        if (wantLz) {
            parser.parse(sampleEnd, end, lz.commands, lz.bits);
        }
    } else if (wantLz) {
        parser.parse(start, end, lz.commands, lz.bits);
    }
    if (wantLz) {
        lz.blocks = planBlocks(lzChunks(lz.commands), Layout{false, 1});
        if (tables.present && !tables.audio) {
            inheritTables(lz.blocks, tables.lengths);
        }
        lz.bits += totalBits(lz.blocks);
    }
    finder.insertUpTo(end);

    if (channels > 0) {
        audio = planAudio(data, channels, audioState);
        // Channel 0 must meet byte 0: a continued entry whose counter stands elsewhere
        // gets a table read that resets it.
        const bool aligned = !tables.present || audioState.channel == 0;
        if (aligned && tables.present && tables.audio && tables.channels == channels) {
            inheritTables(audio.blocks, tables.lengths);
        }
        audio.bits = totalBits(audio.blocks);
    }
    coding.useAudio = channels > 0 && (!wantLz || audio.bits < lz.bits);
    return coding;
}

} // namespace

void Rar20Encoder::reset() {
    finder.reset();
    matchState = {};
    audioState = {};
    tableState = {};
}

void Rar20Encoder::putSymbol(BitWriter& out, std::size_t tablePosition) const {
    const std::uint8_t length = tableState.lengths.at(tablePosition);
    if (length == 0) {
        throw std::logic_error("rar writer: symbol without a code");
    }
    out.put(tableState.codes[tablePosition], length);
}

void Rar20Encoder::putNewTablesSymbol(BitWriter& out) const {
    putSymbol(out, tableState.audio ? audioState.channel * kAudioSymbols + kAudioNewTablesSymbol
                                    : kNewTablesSymbol);
}

void Rar20Encoder::writeTable(BitWriter& out, bool audio, int channels,
                              const std::vector<std::uint8_t>& lengths) {
    const std::size_t size = lengths.size();
    const std::vector<std::uint8_t> zeros(size, 0);
    TableCode code = codeTable(lengths, zeros);
    bool keepOld = false;
    // Differences from the previous table only where the decoder surely still holds it.
    if (size <= tableState.oldKnown) {
        TableCode relative = codeTable(lengths, std::span(tableState.old).first(size));
        if (relative.bits < code.bits) {
            code = std::move(relative);
            keepOld = true;
        }
    }
    out.put(audio ? 1 : 0, 1);
    out.put(keepOld ? 1 : 0, 1);
    if (audio) {
        out.put(static_cast<std::uint32_t>(channels - 1), 2);
    }
    for (std::uint8_t l : code.levelLengths) {
        out.put(l, 4);
    }
    const std::vector<std::uint16_t> levelCodes = canonicalCodes(code.levelLengths);
    for (const LevelItem& item : code.items) {
        out.put(levelCodes[item.symbol], code.levelLengths[item.symbol]);
        out.put(item.extra, item.extraBits);
    }
    const Layout layout{audio, channels};
    std::copy(lengths.begin(), lengths.end(), tableState.old.begin());
    tableState.oldKnown = size;
    tableState.present = true;
    tableState.audio = audio;
    tableState.channels = channels;
    tableState.lengths = lengths;
    tableState.codes = codesFor(lengths, layout);
    if (audio && audioState.channel >= channels) {
        audioState.channel = 0;
    }
}

Rar20EncodedEntry Rar20Encoder::encode(std::span<const std::uint8_t> data, int audioChannels,
                                       bool continues, bool padForCipher) {
    if (audioChannels < kRarAudioAuto || audioChannels > 4) {
        throw std::invalid_argument("audio channels must be 0 to 4 or automatic");
    }
    if (!continues) {
        reset();
    } else if (data.empty()) {
        // An empty entry that continues the solid state codes no symbol and reads no table at
        // its start, and the decoder looks for at most one table after it: the tables in force
        // stay, and nothing is written.
        return {};
    }
    const std::uint32_t start = finder.append(data);
    const std::uint32_t end = finder.end();

    const Coding coding =
        planCoding(finder, matchState, audioState, tableState, data, audioChannels, start, end);
    const LzPlan& lz = coding.lz;
    const AudioPlan& audio = coding.audio;
    const bool useAudio = coding.useAudio;

    Rar20EncodedEntry result;
    BitWriter out;
    // A block that does not keep the tables in force starts with its own.
    const auto startBlock = [&](const Block& block, bool audioTables, int channels) {
        if (block.inherit) {
            return;
        }
        if (tableState.present) {
            putNewTablesSymbol(out);
        }
        writeTable(out, audioTables, channels, block.lengths);
        ++result.tableCount;
    };
    if (useAudio) {
        result.audioChannels = audio.channels;
        if (tableState.present && audioState.channel != 0 && audioState.channel < audio.channels) {
            putNewTablesSymbol(out);
            std::vector<std::uint8_t> resetTable(kAudioSymbols, 0);
            resetTable[0] = resetTable[kAudioNewTablesSymbol] = 1;
            writeTable(out, true, 1, resetTable);
            ++result.tableCount;
        }
        const std::int32_t crossDelta = audio.audio.crossDelta;
        const auto channelStates = audio.audio.channels;
        for (const Block& block : audio.blocks) {
            startBlock(block, true, audio.channels);
            for (std::size_t i = block.begin; i < block.end; ++i) {
                putSymbol(out, audioState.channel * kAudioSymbols + audio.deltas[i]);
                audioState.channel = (audioState.channel + 1) % audio.channels;
            }
        }
        audioState.crossDelta = crossDelta;
        audioState.channels = channelStates;
    } else {
        for (const Block& block : lz.blocks) {
            startBlock(block, false, 1);
            for (std::size_t i = block.begin; i < block.end; ++i) {
                const Command& c = lz.commands[i];
                putSymbol(out, c.main);
                out.put(c.extraA, c.bitsA);
                if (c.hasSecond()) {
                    putSymbol(out, c.secondPosition());
                    out.put(c.extraB, c.bitsB);
                }
            }
        }
        matchState = lz.match;
    }
    // After the last byte the decoder reads one more symbol when five or more packed bytes
    // remain, as they may in the cipher's padding: make that symbol a harmless one.
    if (padForCipher && out.bitCount() > 0) {
        putSymbol(out, tableState.audio ? audioState.channel * kAudioSymbols : 0);
    }
    result.packed = out.finish();
    return result;
}
